// The interface's hub commands as one script against the real pellmoor: each
// step may change the hub's client configuration, then runs one command
// through the registry and checks its answer and the lamps' events so far.

#include <filesystem>

#include "core/shell/commands.hpp"
#include "vault/hub_link/hub_commands.hpp"
#include "vault/hub_link/tests/real_hub.hpp"

namespace lockmere::hub::testing {
namespace {

using core::json::Json;

// Drives one table of steps, in order, against a single registry and a single HubLinkState, so a
// row depends on what the rows before it left behind: the client, the configuration file and the
// running event counts. For each row the test edits the file, looks the command up, runs it with
// an empty argument object, fills the placeholders into the expected answer and compares the
// answer and both counts. A row that is moved or inserted can therefore change what the rows after
// it must expect.
enum class Config { unchanged, removed, restored, intake_as_api };

struct Step {
  const char* what;
  Config config;
  const char* command;
  // The answer as JSON, or the error text; "$PREVIEW" and "$CERT" stand for
  // the hub token's preview and the certificate copy's path.
  const char* answer;
  // When true, the answer is compared as plain error text. When false it is parsed as JSON, which
  // is why a string answer carries its own quotes in the table.
  bool fails;
  std::size_t rx;  // "hub:rx" events after the step
  std::size_t tx;  // "hub:tx" events after the step
};

const char* const kNotConfigured = R"({"configured":false,"token_preview":"","cert_path":"","api_url":""})";
const char* const kConfigured =
    R"({"configured":true,"token_preview":"$PREVIEW","cert_path":"$CERT","api_url":"https://127.0.0.1:4001"})";
const char* const kConnectFailed =
    "Failed to connect to Pellmoor \xE2\x80\x94 check that client_config.json exists and is valid";

// The counts are running totals: the one answered health check takes rx from 0 to 1, and it stays
// 1 to the end. The last reimport succeeds, yet tx stays at 1, because its registration goes to
// the otlp port.
const Step steps[] = {
    {"no client yet", Config::unchanged, "hub_get_status", kNotConfigured, false, 0, 0},
    {"no client: nothing is sent", Config::unchanged, "hub_check_health",
     R"({"online":false,"error":"Pellmoor not configured"})", false, 0, 0},
    {"no configuration file", Config::removed, "hub_reimport_config", kConnectFailed, true, 0, 0},
    {"still no client", Config::unchanged, "hub_get_status", kNotConfigured, false, 0, 0},
    {"the hub's file again: registered", Config::restored, "hub_reimport_config", R"("$PREVIEW")", false, 0, 1},
    {"linked", Config::unchanged, "hub_get_status", kConfigured, false, 0, 1},
    {"the hub answers", Config::unchanged, "hub_check_health", R"({"online":true,"error":null})", false, 1, 1},
    {"file gone: the client stays", Config::removed, "hub_reimport_config", kConnectFailed, true, 1, 1},
    {"the client that stayed", Config::unchanged, "hub_get_status", kConfigured, false, 1, 1},
    {"health asked of a port that wants a token for it", Config::intake_as_api, "hub_reimport_config", R"("$PREVIEW")", false,
     1, 1},
    {"an error status is offline", Config::unchanged, "hub_check_health",
     R"({"online":false,"error":"HTTP 401 Unauthorized"})", false, 1, 1},
};

// The search resumes behind the inserted text, so a replacement that contains the placeholder is
// not expanded again. An empty placeholder would match everywhere and the loop would not end.
std::string substituted(std::string text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

using HubLinkCommands = RealHub;

TEST_F(HubLinkCommands, ScriptOfStatusHealthAndReimport) {
  core::shell::CommandRegistry registry;
  HubLinkState state{.context = context};
  ASSERT_TRUE(commands::register_hub_link_commands(registry, state));
  // The script's edits touch only the api port, so one preview and one path serve every row.
  const std::string preview = token_preview(config.token);
  const std::string cert = hub_cert_copy_path().string();

  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    switch (step.config) {
      case Config::unchanged: break;
      case Config::removed: std::filesystem::remove(hub_config_path()); break;
      case Config::restored: rewrite_config([](Json&) {}); break;
      case Config::intake_as_api:
        rewrite_config([](Json& doc) { doc["ports"]["api"] = doc["ports"]["otlp"]; });
        break;
    }
    const auto* command = registry.find(step.command);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->run_on, core::shell::RunOn::task);
    auto answer = command->run(core::shell::Args(step.command, Json::object()));
    const std::string expected = substituted(substituted(step.answer, "$PREVIEW", preview), "$CERT", cert);
    if (step.fails) {
      ASSERT_FALSE(answer) << answer->dump();
      EXPECT_EQ(answer.error(), expected);
    } else {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(*answer, core::json::OrderedJson::parse(expected));
    }
    // The registration may finish after the command has returned, so tx is waited for. The count
    // of rx is read once, so a health command must have raised its event by now.
    EXPECT_TRUE(eventually([&] { return count_of(*events, "hub:tx") == step.tx; })) << count_of(*events, "hub:tx");
    EXPECT_EQ(count_of(*events, "hub:rx"), step.rx);
  }
}

}  // namespace
}  // namespace lockmere::hub::testing
