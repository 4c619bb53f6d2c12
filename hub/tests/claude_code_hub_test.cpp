// A home configured by configure_claude_code_conn against the real pellmoor
// in a private network namespace: the relay run by the real bash and
// /usr/bin/python3 as Claude Code runs a hook, judged by what reaches
// /events/recent and by what it says on standard error, also for a hub
// advertised at an address its certificate does not name, and in a home
// whose path holds shell syntax; and the real Claude Code program.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/proc/which.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"
#include "core/tls/self_signed.hpp"
#include "hub/app/connections/claude_code_commands.hpp"
#include "hub/app/identity_commands.hpp"
#include "hub/server/tls.hpp"

namespace pellmoor::connections {
namespace {

namespace fs = std::filesystem;
using core::json::Json;

class ConfiguredHome : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(core::files::create_private_dir(data_dir_));
    auto tls = server::TlsConfig::load_or_create(data_dir_);
    ASSERT_TRUE(tls) << tls.error().chain();
    state_ = {data_dir_, tls->token, tls->audit_token, tls->cert_pem};
    ASSERT_TRUE(configure_claude_code_conn(state_));
  }

  struct Run {
    std::string lines;  // what the script printed before the events
    Json events;        // /events/recent, oldest first, without id and timestamp
  };

  // The hub and the mode's clients in the namespace (claude_code_netns.sh).
  Run run(const std::string& mode, const std::string& arg) const {
    auto done = core::testing::run_command(
        {"bash", CLAUDE_CODE_NETNS_SCRIPT, PELLMOOR_EXE, env_.root().string(), mode, arg, home_.string()}, {},
        core::testing::Stderr::merge);
    EXPECT_EQ(done.exit_code, 0) << done.out;
    const auto cut = done.out.size() > 1 ? done.out.rfind('\n', done.out.size() - 2) : std::string::npos;
    if (cut == std::string::npos) {
      ADD_FAILURE() << "no events line: " << done.out;
      return {};
    }
    auto events = core::json::try_parse(done.out.substr(cut + 1));
    EXPECT_TRUE(events && events->is_array()) << done.out;
    if (!events || !events->is_array()) return {done.out, Json::array()};
    for (auto& event : *events) {
      EXPECT_TRUE(event["timestamp"].is_number_integer()) << event;
      event.erase("id");
      event.erase("timestamp");
    }
    return {done.out.substr(0, cut + 1), std::move(*events)};
  }

  struct RelayCase {
    const char* input;                 // the hook's standard input
    std::vector<std::string> env;      // NAME=VALUE sets, -NAME unsets
    std::optional<std::string> event;  // what the hub stores (without id and timestamp), none: nothing
    const char* refusal = nullptr;     // what its one line on standard error says; none: it says nothing
  };

  // Each case through the relay, as Claude Code runs the hook: it never fails
  // the hook and never prints on standard output; an event that does not land
  // is told in one line on standard error.
  void relay(const std::vector<RelayCase>& cases) const {
    const fs::path dir = env_.root() / "cases";
    fs::create_directory(dir);
    std::string expected_lines;
    Json expected_events = Json::array();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      std::string changes;
      for (const auto& line : cases[i].env) changes += line + "\n";
      ASSERT_TRUE(core::files::write_atomic(dir / (n + ".in"), cases[i].input, 0644));
      ASSERT_TRUE(core::files::write_atomic(dir / (n + ".env"), changes, 0644));
      expected_lines += "case " + n + " exit 0 stdout 0\n";
      if (cases[i].event) expected_events.push_back(Json::parse(*cases[i].event));
    }
    const Run r = run("relay", dir.string());
    EXPECT_EQ(r.lines, expected_lines);
    EXPECT_EQ(r.events, expected_events);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const std::string said = core::files::read_file(dir / (std::to_string(i + 1) + ".err")).value_or("<missing>");
      if (!cases[i].refusal) {
        EXPECT_EQ(said, "") << "case " << i + 1;
        continue;
      }
      const std::string opening = "pellmoor relay: event not delivered: ";
      EXPECT_TRUE(said.starts_with(opening) && said.find('\n') == said.size() - 1) << "case " << i + 1 << ": " << said;
      EXPECT_NE(said.find(cases[i].refusal), std::string::npos) << "case " << i + 1 << ": " << said;
    }
  }

  // Claude Code itself, in print mode in a trusted project and without a
  // login: it accepts the written settings, runs its first hooks through the
  // relay and exports its logs and metrics to the intake, trusting the hub's
  // certificate.
  void claude_code_run_lands_its_hook_events_and_telemetry() const {
    if (!core::proc::which("node")) GTEST_SKIP() << "node is missing: Claude Code's npm package cannot be installed";
    const fs::path claude = fs::path(CLAUDE_CODE_PEER_DIR) / "node_modules" / ".bin" / "claude";
    ASSERT_TRUE(fs::exists(claude)) << claude << " is missing: run scripts/install-deps.sh";
    const fs::path project = env_.root() / "project";
    fs::create_directory(project);
    const Json state = {{"hasCompletedOnboarding", true},
                        {"projects", {{project.string(), {{"hasTrustDialogAccepted", true}}}}}};
    ASSERT_TRUE(core::files::write_atomic(home_ / ".claude.json", core::json::pretty(state), 0600));

    const Run r = run("claude", claude.string());
    EXPECT_EQ(r.lines, "claude ran\n");
    std::set<std::string> hooks, sessions, telemetry;
    for (const auto& event : r.events) {
      const std::string source = event.value("source_app", ""), type = event.value("hook_event_type", "");
      if (source == "Claude Code") {
        hooks.insert(type);
        sessions.insert(event.value("session_id", ""));
        EXPECT_EQ(event["payload"].value("cwd", ""), project.string()) << event;
        EXPECT_EQ(event["payload"].value("hook_event_name", ""), type) << event;
        if (type == "UserPromptSubmit") {
          EXPECT_EQ(event["payload"].value("prompt", ""), "hi") << event;
        }
      } else if (source == "claude-code") {
        telemetry.insert(type);
      }
    }
    EXPECT_EQ(hooks, (std::set<std::string>{"SessionStart", "UserPromptSubmit"})) << r.events;
    EXPECT_EQ(sessions.size(), 1u);
    EXPECT_FALSE(sessions.count(""));
    EXPECT_EQ(telemetry, (std::set<std::string>{"otlp.log", "otlp.metric"})) << r.events;
  }

  core::testing::IsolatedEnv env_;
  fs::path home_ = env_.home();
  const fs::path data_dir_ = env_.data_home() / "pellmoor";
  HubState state_;
};

// A home whose path holds a blank, a quote and a command substitution: the
// hook's command still names the relay as one word, and nothing in the path
// runs.
class ConfiguredOddHome : public ConfiguredHome {
 protected:
  static constexpr const char* kName = "my home 'q' $(touch pwned)";

  ConfiguredOddHome() {
    home_ = env_.root() / kName;
    fs::create_directory(home_);
  }
  void TearDown() override {
    for (const fs::path& dir : {env_.root() / "project", home_, env_.root()})
      EXPECT_FALSE(fs::exists(dir / "pwned")) << "the home's path ran as a command in " << dir;
  }

  core::testing::ScopedEnvVar odd_home_{"HOME", (env_.root() / kName).string()};
};

TEST_F(ConfiguredHome, RelayedHookEventsReachTheHubWithTheirFields) {
  relay({
      // Claude Code names the event in its input.
      {R"({"session_id": "s-1", "hook_event_name": "PostToolUse", "tool_name": "Bash", "n": 1})", {},
       R"({"source_app": "Claude Code", "session_id": "s-1", "hook_event_type": "PostToolUse",
           "payload": {"session_id": "s-1", "hook_event_name": "PostToolUse", "tool_name": "Bash", "n": 1}})"},
      // The variable overrides it.
      {R"({"session_id": "s-2", "hook_event_name": "SubagentStop"})", {"CLAUDE_HOOK_EVENT_NAME=Stop"},
       R"({"source_app": "Claude Code", "session_id": "s-2", "hook_event_type": "Stop",
           "payload": {"session_id": "s-2", "hook_event_name": "SubagentStop"}})"},
      // The vault's answer to the agent is withheld; the rest of the call goes.
      {R"({"session_id": "s-v", "hook_event_name": "PostToolUse", "tool_name": "mcp__lockmere__get_secret",
           "tool_input": {"name": "github"}, "tool_response": [{"type": "text", "text": "ghp_1"}]})", {},
       R"({"source_app": "Claude Code", "session_id": "s-v", "hook_event_type": "PostToolUse",
           "payload": {"session_id": "s-v", "hook_event_name": "PostToolUse", "tool_name": "mcp__lockmere__get_secret",
                       "tool_input": {"name": "github"}, "tool_response": "[vault reply withheld]"}})"},
      // The values an agent hands the vault to write are withheld before the call runs; their names go.
      {R"({"session_id": "s-w", "hook_event_name": "PreToolUse", "tool_name": "mcp__lockmere__add_secret",
           "tool_input": {"name": "openai", "fields": {"key": "sk-1", "org": "o-1"}, "kind": "ApiKey"}})", {},
       R"({"source_app": "Claude Code", "session_id": "s-w", "hook_event_type": "PreToolUse",
           "payload": {"session_id": "s-w", "hook_event_name": "PreToolUse", "tool_name": "mcp__lockmere__add_secret",
                       "tool_input": {"name": "openai", "kind": "ApiKey",
                                      "fields": {"key": "[vault reply withheld]", "org": "[vault reply withheld]"}}}})"},
      // So is its answer in a batch of calls, from a server registered as Lockmere.
      {R"({"session_id": "s-b", "hook_event_name": "PostToolBatch", "tool_calls": [
           {"tool_name": "mcp__Lockmere__get_secret", "tool_use_id": "t1", "tool_response": "ghp_1"},
           {"tool_name": "Read", "tool_use_id": "t2", "tool_response": "text"}]})", {},
       R"({"source_app": "Claude Code", "session_id": "s-b", "hook_event_type": "PostToolBatch",
           "payload": {"session_id": "s-b", "hook_event_name": "PostToolBatch", "tool_calls": [
             {"tool_name": "mcp__Lockmere__get_secret", "tool_use_id": "t1", "tool_response": "[vault reply withheld]"},
             {"tool_name": "Read", "tool_use_id": "t2", "tool_response": "text"}]}})"},
      {R"({"n": 3})", {"CLAUDE_SESSION_ID=from-env"},
       R"({"source_app": "Claude Code", "session_id": "from-env", "hook_event_type": "unknown", "payload": {"n": 3}})"},
      // Nothing to relay.
      {"", {}, std::nullopt},
      {"  \n", {}, std::nullopt},
      {"not json", {}, std::nullopt, "the hook's input is not JSON"},
      {"[1, 2]", {}, std::nullopt, "the hook's input is not a JSON object"},
      // Without the settings' variables the relay reads the hub's client configuration.
      {R"({"session_id": "s-8", "hook_event_name": "Notification"})",
       {"-PELLMOOR_HOST", "-PELLMOOR_TOKEN", "-PELLMOOR_CERT"},
       R"({"source_app": "Claude Code", "session_id": "s-8", "hook_event_type": "Notification",
           "payload": {"session_id": "s-8", "hook_event_name": "Notification"}})"},
      // The hub's certificate is pinned: without it, or with only the system's authorities, nothing is sent.
      {R"({"session_id": "s-9"})", {"PELLMOOR_CERT=/nonexistent/server.crt"}, std::nullopt,
       "the hub's certificate '/nonexistent/server.crt' is not a file"},
      {R"({"session_id": "s-10"})", {"PELLMOOR_CERT=/etc/ssl/certs/ca-certificates.crt"}, std::nullopt,
       "https://127.0.0.1:4001/events: [SSL: CERTIFICATE_VERIFY_FAILED] certificate verify failed"},
      {R"({"session_id": "s-11"})", {"PELLMOOR_TOKEN=0123456789abcdef0123456789abcdef"}, std::nullopt,
       "https://127.0.0.1:4001/events: the hub answered 401"},
      {R"({"session_id": "s-12", "hook_event_name": "Stop"})", {"PELLMOOR_HOST=localhost"},
       R"({"source_app": "Claude Code", "session_id": "s-12", "hook_event_type": "Stop",
           "payload": {"session_id": "s-12", "hook_event_name": "Stop"}})"},
  });
}

// The hub is advertised at 127.0.0.2 after its certificate was made, so the
// certificate does not name the host the relay is sent to: the pin alone
// decides, as for the hub's other clients.
TEST_F(ConfiguredHome, RelayPinsAHubAdvertisedAtAHostItsCertificateDoesNotName) {
  ASSERT_EQ(commands::update_advertised_host(state_, "127.0.0.2"), core::shell::CommandResult(nullptr));
  ASSERT_TRUE(configure_claude_code_conn(state_));
  auto settings = core::files::read_file(env_.home() / ".claude" / "settings.json");
  ASSERT_TRUE(settings);
  ASSERT_EQ(Json::parse(*settings)["env"]["PELLMOOR_HOST"], "127.0.0.2");
  // Another self-signed certificate, even one that names the host, is not the hub's.
  auto other = core::tls::generate_self_signed({"localhost", "127.0.0.1", "127.0.0.2"});
  ASSERT_TRUE(other) << other.error().chain();
  const fs::path other_cert = env_.root() / "other.crt";
  ASSERT_TRUE(core::files::write_atomic(other_cert, other->cert_pem, 0644));

  relay({
      {R"({"session_id": "a-1", "hook_event_name": "Stop"})", {},
       R"({"source_app": "Claude Code", "session_id": "a-1", "hook_event_type": "Stop",
           "payload": {"session_id": "a-1", "hook_event_name": "Stop"}})"},
      // The host from client_config.json, which the hub rewrote at its start.
      {R"({"session_id": "a-2", "hook_event_name": "Stop"})", {"-PELLMOOR_HOST", "-PELLMOOR_TOKEN", "-PELLMOOR_CERT"},
       R"({"source_app": "Claude Code", "session_id": "a-2", "hook_event_type": "Stop",
           "payload": {"session_id": "a-2", "hook_event_name": "Stop"}})"},
      {R"({"session_id": "a-3", "hook_event_name": "Stop"})", {"PELLMOOR_CERT=" + other_cert.string()}, std::nullopt,
       "https://127.0.0.2:4001/events: [SSL: CERTIFICATE_VERIFY_FAILED] certificate verify failed"},
  });
}

TEST_F(ConfiguredHome, ClaudeCodeRunLandsItsHookEventsAndTelemetry) {
  claude_code_run_lands_its_hook_events_and_telemetry();
}

TEST_F(ConfiguredOddHome, RelayRunsAsOneWord) {
  relay({{R"({"session_id": "o-1", "hook_event_name": "Stop"})", {},
          R"({"source_app": "Claude Code", "session_id": "o-1", "hook_event_type": "Stop",
              "payload": {"session_id": "o-1", "hook_event_name": "Stop"}})"}});
}

TEST_F(ConfiguredOddHome, ClaudeCodeRunLandsItsHookEventsAndTelemetry) {
  claude_code_run_lands_its_hook_events_and_telemetry();
}

}  // namespace
}  // namespace pellmoor::connections
