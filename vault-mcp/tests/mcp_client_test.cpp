// The SDK's client starts the real lockmere-mcp, which reaches the real vault
// program running on a temporary home: unlocked, locked, and not running at all.

#include <gtest/gtest.h>

#include <optional>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"
#include "vault/app/tests/running_lockmere.hpp"

namespace lockmere_mcp {
namespace {

using core::json::Json;
namespace fs = std::filesystem;

// Each test gets a fresh home and at most one running vault. The order of the members matters:
// vault_dir is built from env, and vault is destroyed before env takes the temporary home away.
struct McpClient : ::testing::Test {
  core::testing::IsolatedEnv env;
  // The space in the name goes through the preference file and into the socket path the client
  // derives from it.
  fs::path vault_dir = env.root() / "my vault";
  // Empty until start_vault is called; a test that skips that call runs with no vault at all.
  std::optional<lockmere::testing::RunningLockmere> vault;

  // Runs before each test, whether or not a vault is started, so an absent vault is looked for in
  // the same place as a running one.
  void SetUp() override {
    // The client finds the vault through the location preference.
    ASSERT_TRUE(core::files::write_atomic(env.home() / ".lockmere-prefs.json",
                                          core::json::compact(Json{{"vault_path", vault_dir.string()}}), 0644));
  }
  // Unlocked and filled through the program's own commands.
  void start_vault(bool unlocked) {
    // The commands below need a program that is up, so ready() is checked before the first invoke.
    vault.emplace(LOCKMERE, vault_dir);
    ASSERT_TRUE(vault->ready());
    // The locked case is unlocked first as well, so that both secrets are stored before the lock.
    ASSERT_EQ(vault->invoke("unlock_vault", {{"password", "pw"}}), Json(nullptr));
    // Holds the keys the two secrets share; update() then merges in those that differ.
    const Json base = {{"tags", Json::array()}, {"notes", ""}};
    Json hidden = base, github = base;
    // Not AI-accessible: the server must leave this secret out of its list and refuse to read it,
    // while github is open to both.
    hidden.update({{"name", "hidden"}, {"kind", "Generic"}, {"fields", {{"password", "p1"}}}, {"aiAccessible", false}});
    github.update({{"name", "github"}, {"kind", "ApiKey"}, {"fields", {{"token", "ghp_1"}, {"user", "me"}}},
                   {"aiAccessible", true}});
    ASSERT_TRUE(vault->invoke("add_secret", hidden));
    ASSERT_TRUE(vault->invoke("add_secret", github));
    if (!unlocked) {
      // Comes last, because the vault must be open while the secrets are added.
      ASSERT_EQ(vault->invoke("lock_vault"), Json(nullptr));
    }
  }
  // The SDK client's session: what the server said of itself, and one result per step.
  Json run(const Json& steps) {
    // The script gets the server's path as its argument and the steps as JSON on its input, and
    // prints the whole session as one JSON value. Each call to run therefore starts a new server
    // process.
    auto r = core::testing::run_command({"node", std::string(MCP_CLIENT_DIR) + "/run.mjs", LOCKMERE_MCP},
                                        core::json::compact(steps));
    // An ASSERT would not compile here, since it returns without a value; the run goes on and the
    // caller's comparisons fail too.
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // Output that is not JSON becomes null, so the test fails on a comparison instead of an
    // exception.
    return core::json::try_parse(r.out).value_or(Json());
  }
};

// One step for the script. A call given no arguments still carries an empty object.
Json call(std::string name, Json arguments = Json::object()) {
  return {{"op", "call"}, {"name", std::move(name)}, {"arguments", std::move(arguments)}};
}
// The innermost pairs form one object and the braces around them make it an array of one; with a
// level less, content would be the object itself. isError stays false for the vault's error texts
// too.
Json text_result(const std::string& text) {
  return {{"content", {{{"type", "text"}, {"text", text}}}}, {"isError", false}};
}
// The code appears twice because the client side puts "MCP error -32602: " before the message; the
// server's own reply carries only what follows it.
Json rpc_error(const std::string& message) {
  return {{"error", {{"code", -32602}, {"message", "MCP error -32602: " + message}}}};
}

TEST_F(McpClient, ServesAnUnlockedVault) {
  start_vault(true);
  // The steps share one session and one vault and build on each other: openai is added, updated
  // from sk-1 to sk-2, then read back as sk-2. github came in through the program's own commands,
  // so its origin is human and its update is refused, while openai was added over MCP and may be
  // changed. An unknown argument is ignored, and a null field means the same as none: the full set
  // comes back.
  const std::pair<Json, Json> steps[] = {
      {call("vault_status", {{"anything", 1}}), text_result("{\n  \"locked\": false\n}")},
      {call("list_secrets"),
       text_result(core::json::pretty(Json::array(
           {{{"kind", "ApiKey"}, {"name", "github"}, {"origin", "human"}, {"projects", Json::array()}}})))},
      {call("get_secret", {{"name", "github"}, {"field", "token"}}), text_result("{\n  \"value\": \"ghp_1\"\n}")},
      {call("get_secret", {{"name", "github"}, {"field", nullptr}}),
       text_result(core::json::pretty(Json{{"fields", {{"token", "ghp_1"}, {"user", "me"}}}}))},
      {call("get_secret", {{"name", "hidden"}}), text_result("Error: Secret 'hidden' is not AI-accessible")},
      {call("get_secret", {{"name", "github"}, {"field", "pin"}}), text_result("Error: Field 'pin' not found")},
      {call("update_secret", {{"name", "github"}, {"fields", {{"token", "x"}}}}),
       text_result("Error: Permission denied: 'github' is a human-created secret and cannot be modified via MCP")},
      {call("add_secret", {{"name", "openai"}, {"kind", "ApiKey"}, {"fields", {{"key", "sk-1"}}}, {"icon", "X"}}),
       Json()},  // a fresh id: checked below
      {call("update_secret", {{"name", "openai"}, {"fields", {{"key", "sk-2"}}}, {"icon", "K"}}),
       text_result("{\n  \"updated\": \"openai\"\n}")},
      {call("get_secret", {{"name", "openai"}, {"field", "key"}}), text_result("{\n  \"value\": \"sk-2\"\n}")},
      {call("add_secret", {{"name", "empty"}, {"fields", Json::object()}}), Json()},
      {call("add_secret", {{"name", "github"}, {"fields", Json::object()}}), text_result("Error: Already exists: github")},
      // Arguments that do not fit never reach the vault.
      {call("get_secret"), rpc_error("failed to deserialize parameters: missing field `name`")},
      {call("update_secret", {{"name", "openai"}}), rpc_error("failed to deserialize parameters: missing field `fields`")},
      {call("add_secret", {{"name", "n"}, {"fields", {{"a", 1}}}}),
       rpc_error("failed to deserialize parameters: fields: invalid type: the value of `a` is not a string, expected a "
                 "string")},
      {call("get_secret", {{"name", 5}}),
       rpc_error("failed to deserialize parameters: name: invalid type: integer `5`, expected a string")},
      {call("delete_secret", {{"name", "github"}}), rpc_error("tool not found")},
  };
  Json list = Json::array();
  for (const auto& [step, expected] : steps) list.push_back(step);
  const Json session = run(list);
  // The loop and the fixed index below rely on one result for each step, so a short session must
  // stop the test here.
  ASSERT_EQ(session["results"].size(), std::size(steps)) << session;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    // A null expectation marks an add whose answer holds a fresh id, which cannot be written down
    // beforehand.
    if (!steps[i].second.is_null()) {
      EXPECT_EQ(session["results"][i], steps[i].second) << steps[i].first;
    }
  }

  // Index 7 is the add of openai, counted from 0; a step put in before it moves this number. The
  // text inside the result is JSON in its own right and needs a second parse.
  const Json added = core::json::try_parse(session["results"][7]["content"][0]["text"].get<std::string>()).value();
  Json openai;
  // Asked of the program itself and not over MCP, so it shows what was really stored. If openai
  // were missing, the value would stay null and the comparisons would fail.
  const Json listed = vault->invoke("list_secrets").value();
  for (const auto& secret : listed)
    if (secret["name"] == "openai") openai = secret;
  EXPECT_EQ(added, (Json{{"id", openai["id"]}, {"name", "openai"}, {"origin", "claude"}}));
  EXPECT_EQ(openai["kind"], "ApiKey");
  EXPECT_EQ(openai["icon"], "K");  // the icon of the update, never that of the add
  EXPECT_EQ(vault->invoke("get_secret_fields", {{"name", "empty"}}), Json::object());
  // The refused update left the old token in place, and below, the add with a number as a field
  // value left no secret behind.
  EXPECT_EQ(vault->invoke("get_secret_fields", {{"name", "github"}}).value()["token"], "ghp_1");
  EXPECT_EQ(vault->invoke("get_secret_fields", {{"name", "n"}}), std::unexpected(std::string("Not found: n")));

  EXPECT_EQ(session["server"]["info"], (Json{{"name", "lockmere-mcp"}, {"version", "0.1.0"}}));
  EXPECT_EQ(session["server"]["capabilities"], (Json{{"tools", Json::object()}}));
  // The whole text is compared, so the refused calls must not have logged anything between the two
  // lines.
  EXPECT_EQ(session["stderr"], "Lockmere MCP server starting...\nLockmere MCP server stopped.\n");
}

TEST_F(McpClient, ListsTheFiveToolsWithTheirSchemas) {
  // No vault is started: the list of tools comes from the server alone.
  const Json tools = run(Json::array({{{"op", "list"}}}))["results"][0];
  ASSERT_EQ(tools.size(), 5u) << tools;
  std::vector<std::string> names;
  for (const auto& t : tools) names.push_back(t["name"]);
  // The order is part of the check, and the indexes below depend on it: 1 is get_secret, 3 is
  // update_secret and 4 is vault_status.
  EXPECT_EQ(names, (std::vector<std::string>{"add_secret", "get_secret", "list_secrets", "update_secret", "vault_status"}));
  EXPECT_EQ(tools[4]["description"], "Check if the Lockmere vault is currently unlocked. Returns {locked: boolean}.");
  EXPECT_EQ(tools[4]["inputSchema"], (Json{{"type", "object"}, {"properties", Json::object()}}));
  // The js delimiter is needed because the description ends in a parenthesis followed by a quote,
  // which would close a plain raw string early. The line breaks and indentation vanish in the
  // parse.
  const Json get_schema = Json::parse(R"js({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"GetSecretParams",
              "type":"object","required":["name"],"properties":{
              "name":{"type":"string","description":"The name of the secret to retrieve"},
              "field":{"type":"string","nullable":true,
                       "description":"Optional: specific field to retrieve (e.g. 'password', 'key', 'token')"}}})js");
  EXPECT_EQ(tools[1]["inputSchema"], get_schema);
  const Json& update = tools[3]["inputSchema"];
  // The order of the required names counts, as this is an array.
  EXPECT_EQ(update["required"], (Json{"name", "fields"}));
  EXPECT_EQ(update["properties"]["fields"],
            (Json{{"type", "object"}, {"additionalProperties", {{"type", "string"}}},
                  {"description", "New key-value field values to store"}}));
  // The escapes are the UTF-8 bytes of the two example emoji.
  EXPECT_EQ(update["properties"]["icon"]["description"],
            "Optional: emoji to use as the icon in the UI (e.g. \"\xF0\x9F\x94\x91\", \"\xE2\x9C\x85\")");
}

TEST_F(McpClient, ALockedOrAbsentVaultIsANormalToolResult) {
  // The same five calls are sent twice, first with no vault and then with a locked one, so the two
  // sets of answers differ only by the state of the vault.
  const Json every_tool = Json::array({call("vault_status"), call("list_secrets"), call("get_secret", {{"name", "github"}}),
                                       call("add_secret", {{"name", "n"}, {"fields", Json::object()}}),
                                       call("update_secret", {{"name", "n"}, {"fields", Json::object()}})});
  const Json not_running = text_result("Error: Lockmere app is not running. Please open Lockmere first.");
  EXPECT_EQ(run(every_tool)["results"], Json::array({not_running, not_running, not_running, not_running, not_running}));

  start_vault(false);
  const Json locked = text_result("Error: Vault is locked");
  // vault_status still answers when locked, since reporting that state is its use; the other four
  // get the refusal. Even the update of "n", which does not exist, hears of the lock and not of a
  // missing secret.
  EXPECT_EQ(run(every_tool)["results"],
            Json::array({text_result("{\n  \"locked\": true\n}"), locked, locked, locked, locked}));
}

}  // namespace
}  // namespace lockmere_mcp
