// Every record the vault's commands answer reaches the page with its members
// in their declared order: called through the real bridge and read as text.

#include <gtest/gtest.h>

#include "vault/app/tests/vault_commands_fixture.hpp"

namespace lockmere::app {
namespace {

using core::json::Json;

// Sets up one secret, one audit entry and one project, so that the lists checked below have
// records in them. Order is read from the reply's text; parsing serves only to pick out the ids.
TEST_F(VaultSurface, EveryRecordInItsDeclaredOrder) {
  // The vault starts locked, so this comes before anything that stores a record.
  ASSERT_EQ(page_.call("unlock_vault", {{"password", "pw"}}).body, "null");
  const auto added = page_.call("add_secret", {{"name", "github"},
                                               {"kind", "ApiKey"},
                                               {"fields", {{"token", "ghp_1"}}},
                                               {"tags", {"dev"}},
                                               {"aiAccessible", true},
                                               {"notes", ""}});
  ASSERT_EQ(added.status, 200) << added.body;
  // Kept because rename_secret and update_secret address the secret by id, which still holds once
  // its name is "gh".
  const std::string secret_id = Json::parse(added.body)["id"];
  // Looks the secret up by its first name, so it has to run before the rename in the table.
  ASSERT_EQ(page_.call("get_secret_fields", {{"name", "github"}}).status, 200);  // an audit entry
  const auto project = page_.call("add_project", {{"name", "web"}, {"color", "#ff0000"}});
  ASSERT_EQ(project.status, 200) << project.body;
  const std::string project_id = Json::parse(project.body)["id"];

  // The stored token's fields are not among these twelve members, so a reply that carried them
  // would fail.
  const std::string secret =
      "id,name,kind,tags,ai_accessible,created_at,updated_at,last_accessed,expires_at,notes,icon,origin";
  const std::string project_members = "id,name,path,color,created_at";
  EXPECT_EQ(core::testing::member_order(added.body), secret) << added.body;
  EXPECT_EQ(core::testing::member_order(project.body), project_members) << project.body;
  // Each row gives a command, its arguments and the expected members; the two hub rows also give
  // the whole body, as nothing in it varies without a hub.
  core::testing::expect_records(
      page_,
      {
          {"list_secrets", Json::object(), secret},
          {"rename_secret", {{"id", secret_id}, {"newName", "gh"}}, secret},
          {"update_secret", {{"id", secret_id}, {"icon", "K"}}, secret},
          {"list_secrets_for_project", Json::object(), secret},
          {"list_projects", Json::object(), project_members},
          {"update_project", {{"id", project_id}, {"path", "/src/web"}}, project_members},
          {"list_audit_log", Json::object(), "id,secret_id,secret_name,action,caller,agent_id,timestamp"},
          {"hub_get_status", Json::object(), "configured,token_preview,cert_path,api_url",
           R"({"configured":false,"token_preview":"","cert_path":"","api_url":""})"},
          {"hub_check_health", Json::object(), "online,error", R"({"online":false,"error":"Pellmoor not configured"})"},
          {"detect_mcp_clients", Json::object(), "id,name,icon,config_path,app_installed,configured"},
      });
}

}  // namespace
}  // namespace lockmere::app
