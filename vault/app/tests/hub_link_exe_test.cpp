// The lockmere program against the real pellmoor, both in one private
// network namespace on one user's temporary home, where the vault finds the
// hub's client configuration: the registration, the events of the commands
// called through the bridge, the status reports, the exported instruments
// as the hub stores them, and hub_get_status; then an orderly exit on SIGTERM.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "core/base/clock.hpp"
#include "vault-mcp/vault_client.hpp"
#include "vault/app/tests/running_lockmere.hpp"
#include "vault/hub_link/tests/real_hub.hpp"

namespace lockmere::hub::testing {
namespace {

using core::json::Json;

class LockmereWithRealHub : public RealHub {
 protected:
  void SetUp() override {
    RealHub::SetUp();
    // Short enough that the status reports and exports come within the test.
    ::setenv("LOCKMERE_STATUS_INTERVAL_MS", "200", 1);
    ::setenv("LOCKMERE_EXPORT_INTERVAL_MS", "200", 1);
  }

  // Whether the hub comes to hold an event of this type with exactly this
  // payload, sent at `since` (Unix milliseconds) or later.
  bool hub_has(std::string_view type, const Json& payload, std::int64_t since = 0) const {
    return eventually([&] {
      for (const auto& e : recent_of_type("Lockmere", type))
        if (e["payload"] == payload && e.value("timestamp", std::int64_t{0}) >= since) return true;
      return false;
    });
  }

  // The newest value of each instrument the hub stored.
  std::map<std::string, Json> latest_metrics() const {
    std::map<std::string, Json> values;
    for (const auto& e : recent_of_type("unknown_service", "otlp.metric"))
      values[e["payload"]["metric_name"].get<std::string>()] = e["payload"]["value"];
    return values;
  }

  const std::filesystem::path vault_dir = env.home() / ".lockmere";
};

Json secret_args(std::string name, std::string origin = "human", bool ai = false) {
  return {{"name", std::move(name)}, {"kind", "ApiKey"},    {"fields", {{"token", "t"}}}, {"tags", Json::array()},
          {"aiAccessible", ai},      {"notes", ""},         {"origin", std::move(origin)}};
}

TEST_F(LockmereWithRealHub, ReportsRegistrationEventsStatusAndMetricsAndExitsInOrder) {
  lockmere::testing::RunningLockmere vault(LOCKMERE_EXE, vault_dir);
  ASSERT_TRUE(vault.ready());

  // Registered with the certificate the vault's health server made.
  std::optional<std::vector<std::string>> agent;
  ASSERT_TRUE(eventually([&] { return (agent = registered("Lockmere")).has_value(); }));
  auto own_cert = core::files::read_file(env.data_home() / "com.tindleworks.lockmere" / "tls" / "server.crt");
  ASSERT_TRUE(own_cert);
  EXPECT_EQ((*agent)[3], *own_cert);
  EXPECT_EQ(Json::parse((*agent)[2]), (Json{{"health", 5004}}));

  // Before any unlock the status task reports a locked, uncounted vault.
  EXPECT_TRUE(hub_has("lockmere.vault.status", {{"locked", true}, {"secret_count", 0}}));

  auto status = vault.invoke("hub_get_status");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, (core::json::OrderedJson{{"configured", true},
                           {"token_preview", token_preview(config.token)},
                           {"cert_path", hub_cert_copy_path().string()},
                           {"api_url", "https://" + config.host + ":" + std::to_string(config.api_port)}}));

  ASSERT_TRUE(vault.invoke("unlock_vault", {{"password", "correct horse"}}));
  EXPECT_TRUE(hub_has("lockmere.vault.unlocked", {{"secret_count", 0}}));
  auto github = vault.invoke("add_secret", secret_args("github"));
  ASSERT_TRUE(github) << github.error();
  ASSERT_TRUE(vault.invoke("add_secret", secret_args("db", "shared")));
  // An agent's secret comes through mcp.sock, which counts nothing; the next
  // add through the bridge recounts it.
  auto by_agent = lockmere_mcp::send_raw_request((vault_dir / "mcp.sock").string(),
                                                 {{"cmd", "add_secret"}, {"name", "agent"}, {"fields", {{"k", "v"}}}});
  ASSERT_TRUE(by_agent) << by_agent.error();
  auto bank = vault.invoke("add_secret", secret_args("bank"));
  ASSERT_TRUE(bank) << bank.error();
  EXPECT_TRUE(hub_has("lockmere.secret.added", {{"name", "github"}}));
  EXPECT_TRUE(hub_has("lockmere.secret.added", {{"name", "bank"}}));

  const std::string github_id = (*github)["id"];
  const std::string bank_id = (*bank)["id"];
  ASSERT_TRUE(vault.invoke("update_secret_fields", {{"id", github_id}, {"fields", {{"token", "t2"}}}}));
  ASSERT_TRUE(vault.invoke("delete_secret", {{"id", bank_id}}));
  EXPECT_TRUE(hub_has("lockmere.secret.modified", {{"id", github_id}}));
  EXPECT_TRUE(hub_has("lockmere.secret.removed", {{"id", bank_id}}));
  EXPECT_TRUE(hub_has("lockmere.vault.status", {{"locked", false}, {"secret_count", 3}}));

  const std::map<std::string, Json> unlocked = {
      {"lockmere.secrets.total", 3},  {"lockmere.secrets.human", 1},  {"lockmere.secrets.agent", 1},
      {"lockmere.secrets.shared", 1}, {"lockmere.vault.unlocked", 1}, {"lockmere.secrets.added", 3},
      {"lockmere.secrets.modified", 1}, {"lockmere.secrets.removed", 1},
  };
  EXPECT_TRUE(eventually([&] { return latest_metrics() == unlocked; })) << Json(latest_metrics()).dump();

  // Locking keeps the last counts and drops the unlocked gauge.
  const std::int64_t before_lock = core::unix_ms_now();
  ASSERT_TRUE(vault.invoke("lock_vault"));
  EXPECT_TRUE(hub_has("lockmere.vault.locked", Json::object()));
  EXPECT_TRUE(hub_has("lockmere.vault.status", {{"locked", true}, {"secret_count", 0}}, before_lock));
  auto locked = unlocked;
  locked["lockmere.vault.unlocked"] = 0;
  EXPECT_TRUE(eventually([&] { return latest_metrics() == locked; })) << Json(latest_metrics()).dump();

  // The status task and the export stop and the program ends with 0, not a crash or a hang.
  EXPECT_EQ(vault.stop(), 0);
}

}  // namespace
}  // namespace lockmere::hub::testing
