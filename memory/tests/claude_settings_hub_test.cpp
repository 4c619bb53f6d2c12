// The settings writer after the hub's own Claude Code connection: the relay
// groups that the real hub code wrote stay, and the real Claude Code, run
// in print mode against the real pellmoor, accepts the file, runs the
// relay's hooks and exports its telemetry to the hub where the writer
// pointed it.

#include <gtest/gtest.h>

#include <set>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/proc/which.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"
#include "hub/app/connections/claude_code_commands.hpp"
#include "hub/app/connections/claude_settings.hpp"
#include "hub/server/tls.hpp"
#include "memory/settings_writer.hpp"

namespace neurovel {
namespace {

namespace fs = std::filesystem;
using core::json::Json;

// Takes one settings file through two writers and then through the program that reads it. The hub
// writes its relay groups first, and they are kept as the yardstick; the settings writer then runs
// over the same file, and the groups are looked up again. Only after these checks on the file is
// Claude Code started through a script, whose last output line lists the events the hub received.
// That order matters, because the second half relies on the file the first half left in the
// isolated home.
TEST(ClaudeSettingsHub, TheHubsRelayStaysAndClaudeCodeReportsToTheHub) {
  core::testing::IsolatedEnv env;
  const fs::path hub_data = env.data_home() / "pellmoor";
  ASSERT_TRUE(core::files::create_private_dir(hub_data));
  auto tls = pellmoor::server::TlsConfig::load_or_create(hub_data);
  ASSERT_TRUE(tls) << tls.error().chain();
  ASSERT_TRUE(tls->write_client_config(hub_data, std::nullopt));
  const pellmoor::HubState state{hub_data, tls->token, tls->audit_token, tls->cert_pem};
  ASSERT_TRUE(pellmoor::connections::configure_claude_code_conn(state));
  const fs::path settings = env.home() / ".claude" / "settings.json";
  // Copied before the settings writer runs, since the file is changed in place and the hub's
  // groups could not be told apart afterwards.
  const Json relay = Json::parse(*core::files::read_file(settings))["hooks"];

  // Output is dropped and the bridge registration is replaced by one that reports success, so the
  // test is about the settings alone.
  auto applied = settings_writer::apply({.print_line = [](std::string_view) {}, .register_bridge = [] {
                                           return core::Status{};
                                         }});
  ASSERT_TRUE(applied) << applied.error().chain();
  const Json after = Json::parse(*core::files::read_file(settings));
  for (const char* event : pellmoor::connections::kRelayEvents) {
    SCOPED_TRACE(event);
    // A count of exactly one catches a group that was lost as well as one that was written twice.
    for (const auto& group : relay[event])
      EXPECT_EQ(std::count(after["hooks"][event].begin(), after["hooks"][event].end(), group), 1);
  }
  // The capture hook is expected as the last group, behind the relay's, with its path in single
  // quotes for the shell.
  EXPECT_EQ(after["hooks"]["PostToolUse"].back()["hooks"][0]["command"],
            "'" + (env.home() / ".claude" / "hooks" / "capture.sh").string() + "'");
  EXPECT_EQ(after["env"]["OTEL_EXPORTER_OTLP_ENDPOINT"], "https://127.0.0.1:4318");
  EXPECT_EQ(after["env"]["NODE_EXTRA_CA_CERTS"], (hub_data / "tls" / "server.crt").string());

  // The skip stands below the checks on the file, so those still run on a machine without node.
  if (!core::proc::which("node")) GTEST_SKIP() << "node is missing: Claude Code's npm package cannot be installed";
  const fs::path claude = fs::path(CLAUDE_CODE_PEER_DIR) / "node_modules" / ".bin" / "claude";
  ASSERT_TRUE(fs::exists(claude)) << claude << " is missing: run scripts/install-deps.sh";
  const fs::path project = env.root() / "project";
  fs::create_directory(project);
  // Marks the onboarding as done and this project folder as trusted, so that a run nobody attends
  // has no such question to answer.
  const Json claude_state = {{"hasCompletedOnboarding", true},
                             {"projects", {{project.string(), {{"hasTrustDialogAccepted", true}}}}}};
  ASSERT_TRUE(core::files::write_atomic(env.home() / ".claude.json", core::json::pretty(claude_state), 0600));
  auto done = core::testing::run_command(
      {"bash", CLAUDE_CODE_NETNS_SCRIPT, PELLMOOR_EXE, env.root().string(), "claude", claude.string()}, {},
      core::testing::Stderr::merge);
  ASSERT_EQ(done.exit_code, 0) << done.out;
  // Finds the start of the last line. For "log\n[]\n", 7 bytes long, the search starts at index 5,
  // before the closing line feed, and stops at index 3, so the text from index 4 is parsed. With a
  // single line rfind gives npos, and npos + 1 is 0: the whole output is taken.
  const auto cut = done.out.rfind('\n', done.out.size() - 2);
  auto events = core::json::try_parse(done.out.substr(cut + 1));
  ASSERT_TRUE(events && events->is_array()) << done.out;
  std::set<std::string> hooks, telemetry;
  // The two source names differ in spelling and are gathered apart, so that hook events cannot
  // pass for telemetry, nor telemetry for hook events.
  for (const auto& event : *events) {
    const std::string source = event.value("source_app", ""), type = event.value("hook_event_type", "");
    if (source == "Claude Code") hooks.insert(type);
    else if (source == "claude-code") telemetry.insert(type);
  }
  EXPECT_TRUE(hooks.contains("SessionStart")) << *events;
  EXPECT_TRUE(telemetry.contains("otlp.metric")) << *events;
}

}  // namespace
}  // namespace neurovel
