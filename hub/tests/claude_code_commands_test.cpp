// The Claude Code commands over a temporary HOME: starting settings files and
// what each command leaves in them, the relay scripts, the older command's
// login-session variables and shell lines.

#include "hub/app/connections/claude_code_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/base/json.hpp"
#include "core/os/login_env/fake/recording_login_environment.hpp"
#include "core/testing/temp_env.hpp"
#include "hub/tests/hub_commands_fixture.hpp"
#include "hub/tests/tool_home_fixture.hpp"

namespace pellmoor::connections {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using core::testing::file_mode;

// Placeholders in the expected documents: @CERT the certificate path, @ENV
// the hub's ten variables, @G the hub's matcher group, @HOOKS the eight event
// lists holding only it.
constexpr std::string_view kEnv =
    R"("CLAUDE_CODE_ENABLE_TELEMETRY": "1", "NODE_EXTRA_CA_CERTS": "@CERT",
       "OTEL_EXPORTER_OTLP_ENDPOINT": "https://127.0.0.1:4318",
       "OTEL_EXPORTER_OTLP_HEADERS": "Authorization=Bearer tok123", "OTEL_EXPORTER_OTLP_PROTOCOL": "http/protobuf",
       "OTEL_LOGS_EXPORTER": "otlp", "OTEL_METRICS_EXPORTER": "otlp",
       "PELLMOOR_CERT": "@CERT", "PELLMOOR_HOST": "127.0.0.1", "PELLMOOR_TOKEN": "tok123")";
// PreToolUse is not among the hub's events, so a user's entry there has to come through both
// commands untouched.
constexpr std::string_view kHooks =
    R"("Notification": [@G], "PostToolUse": [@G], "PostToolUseFailure": [@G], "SessionStart": [@G], "Stop": [@G],
       "SubagentStart": [@G], "SubagentStop": [@G], "UserPromptSubmit": [@G])";
// The path is quoted inside the command so that a home directory with a space still works, and
// $HOME is left for the shell to expand when the hook runs.
constexpr std::string_view kGroup =
    R"({"hooks": [{"command": "\"$HOME/.claude/hooks/pellmoor_relay.sh\"", "type": "command"}]})";

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: it would match at each new position and the loop
// would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The JSON library's exact message for the text "{x", where column 2 is the x. Tests that expect
// it have to use that same text.
constexpr const char* kNotJson =
    "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing object key - "
    "invalid literal; last read: '{x'; expected string literal";

// Joins a temporary home with a hub state that has a known token, so expected documents can be
// written out in full.
class ClaudeCode : public ToolHome {
 protected:
  // Session variables go to the recorder, and tests read them back through login_->calls().
  void SetUp() override { state_.login_env = login_; }

  fs::path settings() const { return home() / ".claude" / "settings.json"; }
  fs::path backup() const { return home() / ".claude" / "settings.json.bak"; }
  fs::path hooks_dir() const { return home() / ".claude" / "hooks"; }

  // The document as the commands write it: sorted, two-space pretty, no final newline.
  std::string written(std::string doc) const {
    // The order matters: @HOOKS expands to text containing @G, and @ENV to text containing @CERT,
    // so the outer placeholders have to be replaced before the inner ones.
    replace_all(doc, "@ENV", kEnv);
    replace_all(doc, "@HOOKS", kHooks);
    replace_all(doc, "@G", kGroup);
    replace_all(doc, "@CERT", cert_);
    // Parsing sorts the keys and drops the layout, so the expected documents may list members in
    // whatever order reads best.
    return core::json::pretty(Json::parse(doc));
  }

  // Folds success and failure into one string, so a table can hold either outcome in a single
  // column.
  static std::string shown(const core::shell::CommandResult& r) {
    return r ? r->get<std::string>() : "error: " + r.error();
  }

  // Members are initialised in the order they are declared: cert_ and state_ are both built from
  // data_dir_, so it has to stay above them.
  const fs::path data_dir_ = env_.data_home() / "pellmoor";
  const std::string cert_ = (data_dir_ / "tls" / "server.crt").string();
  std::shared_ptr<core::os::RecordingLoginEnvironment> login_ = std::make_shared<core::os::RecordingLoginEnvironment>();
  HubState state_{data_dir_, "tok123", "audit"};
};

constexpr const char* kConfigured = "Configured \u2014 OTLP + hooks \u2192 127.0.0.1:4318 \u2014 restart Claude Code to apply";
constexpr const char* kUnconfigured = "Unconfigured \u2014 OTLP + hooks removed \u2014 restart Claude Code to apply";

// One row of the tables for both commands. Configure writes before to disk as it stands, which
// allows empty and malformed text; Unconfigure passes it through written(), so there it has to be
// valid JSON and may use the placeholders. In both, after goes through written().
struct SettingsCase {
  const char* name;
  std::optional<std::string> before;  // none: no settings file
  // The mode the starting file is given; it has no effect when before is absent.
  mode_t mode;
  std::string reply;                  // the command's answer, "error: " + its error
  std::optional<std::string> after;   // the document left (none: the file as before, or still absent)
};

// GoogleTest finds this by argument type and prints the case name in failure messages in place of
// the object's bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

// Mixes members the hub has to leave alone with one it takes over: FOO stays, while the foreign
// telemetry endpoint is replaced by the hub's. It is defined above the table that copies it,
// because objects in a file are initialised from top to bottom.
const std::string kUserSettings =
    R"({"model": "opus", "permissions": {"allow": ["Read"]},
        "env": {"FOO": "bar", "OTEL_EXPORTER_OTLP_ENDPOINT": "https://elsewhere:4318"},
        "hooks": {"PostToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "lint.sh"}]}],
                  "PreToolUse": [{"hooks": [{"type": "command", "command": "guard"}]}]}})";

class Configure : public ClaudeCode, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(Configure, StartingSettingsGiveTheirResult) {
  const auto& c = GetParam();
  if (c.before) put(settings(), *c.before, c.mode);
  EXPECT_EQ(shown(configure_claude_code_conn(state_)), c.reply);
  // With no after, the file has to hold its starting bytes exactly, or still be absent when there
  // was none.
  EXPECT_EQ(contents(settings()), c.after ? written(*c.after) : c.before);
  const bool changed = c.after.has_value();
  // The backup holds the bytes from before the rewrite. A file that did not exist gives no backup,
  // and neither does a refused change.
  EXPECT_EQ(contents(backup()), changed ? c.before : std::nullopt);
  if (changed) {
    EXPECT_EQ(file_mode(settings()), 0600u);  // it holds the bearer token now
  } else if (c.before) {
    // A refusal leaves the mode alone too, so the file is not tightened to 0600 when no token was
    // written into it.
    EXPECT_EQ(file_mode(settings()), c.mode);
  }
}

// Absent, empty and null documents all count as an empty object. Wrong kinds are treated by level:
// an env or hooks member that is not an object is replaced, while a single event that is not a
// list, such as "Stop": "mine", is kept and gets no hub group. Text that does not parse, a
// document that is not an object and a read-only file are refused with nothing written.
const SettingsCase configure_cases[] = {
    {"Absent", std::nullopt, 0, kConfigured, R"({"env": {@ENV}, "hooks": {@HOOKS}})"},
    {"Empty", "", 0644, kConfigured, R"({"env": {@ENV}, "hooks": {@HOOKS}})"},
    {"NullDocument", "null", 0644, kConfigured, R"({"env": {@ENV}, "hooks": {@HOOKS}})"},
    // The user's group comes first, the hub's after it; other events and members stay.
    {"ForeignMembers", kUserSettings, 0644, kConfigured,
     R"({"model": "opus", "permissions": {"allow": ["Read"]}, "env": {"FOO": "bar", @ENV},
         "hooks": {"Notification": [@G], "PostToolUseFailure": [@G], "Stop": [@G], "SubagentStart": [@G],
                   "SubagentStop": [@G], "SessionStart": [@G], "UserPromptSubmit": [@G], "PreToolUse": [{"hooks": [{"type": "command", "command": "guard"}]}],
                   "PostToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "lint.sh"}]}, @G]}})"},
    // Configuring again adds no second group, and a group the user gave a matcher is kept as it is.
    {"HubMembersPresent", R"({"env": {"PELLMOOR_TOKEN": "old"}, "hooks": {"Stop": [{"matcher": "*", "hooks": [
         {"type": "command", "command": "x/pellmoor_relay.sh"}]}]}})",
     0600, kConfigured,
     R"({"env": {@ENV}, "hooks": {"Notification": [@G], "PostToolUse": [@G], "PostToolUseFailure": [@G],
         "Stop": [{"matcher": "*", "hooks": [{"type": "command", "command": "x/pellmoor_relay.sh"}]}],
         "SubagentStart": [@G], "SubagentStop": [@G], "SessionStart": [@G], "UserPromptSubmit": [@G]}})"},
    // An entry of the hub's placed in the list itself is the form the tool rejects: it gives way to a group.
    {"RejectedEntryFormReplaced", R"({"hooks": {"Stop": [{"type": "command", "command": "user"},
         {"type": "command", "command": "$HOME/.claude/hooks/pellmoor_relay.sh"}]}})",
     0644, kConfigured,
     R"({"env": {@ENV}, "hooks": {"Notification": [@G], "PostToolUse": [@G], "PostToolUseFailure": [@G],
         "Stop": [{"type": "command", "command": "user"}, @G], "SubagentStart": [@G], "SubagentStop": [@G],
         "SessionStart": [@G], "UserPromptSubmit": [@G]}})"},
    // The hub's group from before the path was quoted gets the quoted command; the user's entries stay.
    {"UnquotedRelayQuoted", R"({"hooks": {"Stop": [{"hooks": [{"type": "command", "command": "user"},
         {"type": "command", "command": "$HOME/.claude/hooks/pellmoor_relay.sh"}]}]}})",
     0644, kConfigured,
     R"({"env": {@ENV}, "hooks": {"Notification": [@G], "PostToolUse": [@G], "PostToolUseFailure": [@G],
         "Stop": [{"hooks": [{"type": "command", "command": "user"}, {"type": "command",
                  "command": "\"$HOME/.claude/hooks/pellmoor_relay.sh\""}]}],
         "SubagentStart": [@G], "SubagentStop": [@G], "SessionStart": [@G], "UserPromptSubmit": [@G]}})"},
    {"WrongKindsReplacedOrKept", R"({"env": ["A=1"], "hooks": "none"})", 0644, kConfigured,
     R"({"env": {@ENV}, "hooks": {@HOOKS}})"},
    {"EventMemberNotAList", R"({"hooks": {"Stop": "mine"}})", 0644, kConfigured,
     R"({"env": {@ENV}, "hooks": {"Notification": [@G], "PostToolUse": [@G], "PostToolUseFailure": [@G],
         "Stop": "mine", "SubagentStart": [@G], "SubagentStop": [@G], "SessionStart": [@G],
         "UserPromptSubmit": [@G]}})"},
    {"Unparsable", "{x", 0644, std::string("error: ") + kNotJson, std::nullopt},
    {"NotAnObject", "[1]", 0644, "error: settings.json does not hold a JSON object", std::nullopt},
    {"ReadOnly", "{}", 0444, "error: Permission denied", std::nullopt},
};

// The case name becomes part of the test name, so names have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Settings, Configure, ::testing::ValuesIn(configure_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class Unconfigure : public ClaudeCode, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(Unconfigure, StartingSettingsGiveTheirResult) {
  const auto& c = GetParam();
  // Planted in each case so that the test can tell whether the command deleted the scripts; the
  // mere presence of the file does not count as being configured, as the Absent case shows.
  put(hooks_dir() / "pellmoor_relay.sh", "#!/bin/sh\n", 0755);
  if (c.before) put(settings(), written(*c.before), c.mode);
  // Takes no hub state: what belongs to the hub is recognised by variable names and by the relay
  // script's name in a command, not by the current token or host.
  EXPECT_EQ(shown(unconfigure_claude_code_conn()), c.reply);
  // Three outcomes: the rewritten document, the starting one unchanged, or still no file.
  EXPECT_EQ(contents(settings()), c.after ? written(*c.after) : c.before ? std::optional(written(*c.before)) : std::nullopt);
  if (c.before) {
    // Unlike configuring, removal keeps the mode the file had, even when the content is rewritten.
    EXPECT_EQ(file_mode(settings()), c.mode);
  }
  // The scripts go only with a successful rewrite; the directory stays.
  EXPECT_EQ(fs::exists(hooks_dir() / "pellmoor_relay.sh"), !c.after.has_value());
  EXPECT_TRUE(fs::is_directory(hooks_dir()));
}

// When nothing is left in env or hooks, the member itself goes, so a file with just the hub's
// settings ends as {}. An event list that is empty is dropped, but a group that was already empty,
// as under "Kept", stays, because it never held a relay. A file with nothing of the hub's still
// gets the normal reply, and its content comes out the same.
const SettingsCase unconfigure_cases[] = {
    {"Absent", std::nullopt, 0, "Already unconfigured", std::nullopt},
    {"OnlyHubMembers", R"({"env": {@ENV}, "hooks": {@HOOKS}})", 0600, kUnconfigured, "{}"},
    // Whatever wrote them, the hub's variables go; the user's entries and lists stay in place,
    // a group that held only the relay goes with it, empty lists go too.
    {"ForeignMembers",
     R"({"model": "opus", "env": {"FOO": "bar", "OTEL_LOGS_EXPORTER": "console", "CLAUDE_CODE_ENABLE_TELEMETRY": "1"},
         "hooks": {"PostToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "lint.sh"}]}, @G],
                   "Stop": [{"hooks": [{"type": "command", "command": "a"}, {"type": "command", "command": "pellmoor_relay.py"},
                                       {"type": "command", "command": "b"}]}],
                   "Notification": [{"type": "command", "command": "$HOME/.claude/hooks/pellmoor_relay.sh"}],
                   "SessionStart": [], "Other": "text", "Kept": [{"hooks": []}]}})",
     0644, kUnconfigured,
     R"({"model": "opus", "env": {"FOO": "bar"},
         "hooks": {"PostToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "lint.sh"}]}],
                   "Stop": [{"hooks": [{"type": "command", "command": "a"}, {"type": "command", "command": "b"}]}],
                   "Other": "text", "Kept": [{"hooks": []}]}})"},
    {"NothingOfTheHubs", R"({"env": ["x"], "hooks": "x", "a": 1})", 0640, kUnconfigured,
     R"({"env": ["x"], "hooks": "x", "a": 1})"},
};

INSTANTIATE_TEST_SUITE_P(Settings, Unconfigure, ::testing::ValuesIn(unconfigure_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClaudeCode, UnconfigureNeverReplacesADamagedFile) {
  // The script has to survive, because the settings left in place may still name it as a hook.
  put(hooks_dir() / "pellmoor_relay.sh", "#!/bin/sh\n", 0755);
  put(settings(), "{x", 0644);
  EXPECT_EQ(shown(unconfigure_claude_code_conn()), std::string("error: ") + kNotJson);
  EXPECT_EQ(contents(settings()), "{x");
  // Parsing comes before the backup, so a damaged file does not overwrite an earlier good copy.
  EXPECT_FALSE(fs::exists(backup()));
  EXPECT_TRUE(fs::exists(hooks_dir() / "pellmoor_relay.sh"));
}

// A user's settings, already in the written form, come back byte for byte.
TEST_F(ClaudeCode, RoundTripLeavesTheUsersSettingsAsTheyWere) {
  // Includes numbers and escapes that parsing and writing could alter. Since written() has already
  // put them in their final form, a difference at the end can come only from the two commands.
  const std::string user = written(
      R"({"model": "opus", "env": {"FOO": "bar"}, "n": [1.5, 1e300, -0, "\u00e9\u0001"],
          "hooks": {"Stop": [{"matcher": "", "hooks": [{"type": "command", "command": "say done"}]}]}})");
  put(settings(), user, 0640);
  // Both replies are asserted because equal bytes alone would also result if neither command had
  // done anything.
  ASSERT_EQ(shown(configure_claude_code_conn(state_)), kConfigured);
  ASSERT_EQ(shown(unconfigure_claude_code_conn()), kUnconfigured);
  EXPECT_EQ(contents(settings()), user);
}

TEST_F(ClaudeCode, ConfigureWritesTheScriptsAndUnconfigureDeletesThem) {
  // An older script with other content and a narrower mode, so the test shows that both are
  // replaced.
  put(hooks_dir() / "pellmoor_relay.py", "old", 0600);
  ASSERT_EQ(shown(configure_claude_code_conn(state_)), kConfigured);
  // The settings run the .sh file by its path, so it needs the execute bits; the .py file is
  // written with 0644.
  for (auto [name, mode, first] : {std::tuple{"pellmoor_relay.sh", 0755u, "#!/usr/bin/env bash\n"},
                                   std::tuple{"pellmoor_relay.py", 0644u, "#!/usr/bin/env python3\n"}}) {
    EXPECT_EQ(file_mode(hooks_dir() / name), mode) << name;
    // rfind with position 0 tests for a prefix. A missing file becomes an empty string and fails
    // the check without dereferencing an empty optional.
    EXPECT_EQ(contents(hooks_dir() / name).value_or("").rfind(first, 0), 0u) << name;
  }
  // Placed beside the hub's scripts to show that they are deleted by name and that the rest of the
  // directory is left alone.
  put(hooks_dir() / "mine.sh", "", 0755);
  ASSERT_EQ(shown(unconfigure_claude_code_conn()), kUnconfigured);
  EXPECT_FALSE(fs::exists(hooks_dir() / "pellmoor_relay.sh"));
  EXPECT_FALSE(fs::exists(hooks_dir() / "pellmoor_relay.py"));
  EXPECT_TRUE(fs::exists(hooks_dir() / "mine.sh"));
}

TEST_F(ClaudeCode, ConfigureFollowsTheAdvertisedHost) {
  // This is the hub's own settings file in its data directory, not the tool's file of the same
  // name under .claude. It is written after state_ was built, so the host is looked up when the
  // command runs. Without the file the other tests get 127.0.0.1.
  put(data_dir_ / "settings.json", R"({"agent_ports": {}, "advertised_host": "hub.lan"})");
  EXPECT_EQ(shown(configure_claude_code_conn(state_)),
            "Configured \u2014 OTLP + hooks \u2192 hub.lan:4318 \u2014 restart Claude Code to apply");
  // Both the endpoint URL and the relay's host variable follow the setting; a change to one alone
  // would split telemetry and hooks between two addresses.
  const Json env = Json::parse(*contents(settings()))["env"];
  EXPECT_EQ(env["OTEL_EXPORTER_OTLP_ENDPOINT"], "https://hub.lan:4318");
  EXPECT_EQ(env["PELLMOOR_HOST"], "hub.lan");
}

TEST_F(ClaudeCode, NoHomeTouchesNothing) {
  ScopedEnvVar unset("HOME", std::nullopt);
  // All three commands have run before the loop body starts, since the list is built first. The
  // variable stays unset until the end of the test.
  for (const auto& reply : {configure_claude_code_conn(state_), unconfigure_claude_code_conn(), configure_claude_code(state_)})
    EXPECT_EQ(shown(reply), "error: Cannot find home directory");
  // The older command is the one that sets session variables, so this shows that it looks for the
  // home directory before it touches the session.
  EXPECT_TRUE(login_->calls().empty());
}

// The older command: telemetry variables only, the login session, and the
// unmarked lines once in the login shell's start-up file.
class OlderConfigure : public ClaudeCode {
 protected:
  // Fixes the login shell, which decides the start-up file that gets the lines: .bashrc for bash,
  // .zshrc for zsh. Without it the outcome would depend on the machine running the tests.
  ScopedEnvVar shell_{"SHELL", "/bin/bash"};
  // Seven of the hub's ten variables; the three PELLMOOR_ ones that go with the relay are missing,
  // because this command installs no hooks.
  const std::string telemetry_env_ =
      R"("CLAUDE_CODE_ENABLE_TELEMETRY": "1", "NODE_EXTRA_CA_CERTS": "@CERT",
         "OTEL_EXPORTER_OTLP_ENDPOINT": "https://127.0.0.1:4318", "OTEL_EXPORTER_OTLP_HEADERS": "Authorization=Bearer tok123",
         "OTEL_EXPORTER_OTLP_PROTOCOL": "http/protobuf", "OTEL_LOGS_EXPORTER": "otlp", "OTEL_METRICS_EXPORTER": "otlp")";
  // Carries four of the seven variables, the same four that go to the login session. The single
  // quotes keep the space in the header value from splitting it, and the leading newline separates
  // the block from whatever the file held before.
  std::string shell_lines() const {
    return "\n# Pellmoor OTLP telemetry for Claude Code\n"
           "export CLAUDE_CODE_ENABLE_TELEMETRY='1'\n"
           "export OTEL_EXPORTER_OTLP_ENDPOINT='https://127.0.0.1:4318'\n"
           "export OTEL_EXPORTER_OTLP_HEADERS='Authorization=Bearer tok123'\n"
           "export NODE_EXTRA_CA_CERTS='" + cert_ + "'\n";
  }
};

constexpr const char* kOlderConfigured = "Configured \u2014 OTLP \u2192 127.0.0.1:4318 \u2014 restart Claude Code to apply";
constexpr const char* kOlderBackedUp =
    "Configured \u2014 OTLP \u2192 127.0.0.1:4318 (backup saved) \u2014 restart Claude Code to apply";

TEST_F(OlderConfigure, FreshHomeGetsSettingsSessionAndShellLines) {
  EXPECT_EQ(shown(configure_claude_code(state_)), kOlderConfigured);
  EXPECT_EQ(contents(settings()), written("{\"env\": {" + telemetry_env_ + "}}"));
  EXPECT_EQ(file_mode(settings()), 0600u);
  // The calls are compared as a list, so their order is fixed too. In the header line the first
  // equals sign ends the name and the second belongs to the value.
  EXPECT_EQ(login_->calls(), (std::vector<std::string>{"set CLAUDE_CODE_ENABLE_TELEMETRY=1",
                                                       "set OTEL_EXPORTER_OTLP_ENDPOINT=https://127.0.0.1:4318",
                                                       "set OTEL_EXPORTER_OTLP_HEADERS=Authorization=Bearer tok123",
                                                       "set NODE_EXTRA_CA_CERTS=" + cert_}));
  EXPECT_EQ(contents(home() / ".bashrc"), shell_lines());
  // The start-up file now holds the bearer token, so when the command creates it, it is private to
  // its owner.
  EXPECT_EQ(file_mode(home() / ".bashrc"), 0600u);
  // Run again: the backup is told, the lines are not added twice.
  EXPECT_EQ(shown(configure_claude_code(state_)), kOlderBackedUp);
  EXPECT_EQ(contents(home() / ".bashrc"), shell_lines());
}

TEST_F(OlderConfigure, KeepsTheRelaysMembersAndTheUsersOwn) {
  // The relay's host "h" differs from the hub's current one on purpose of the check: this command
  // leaves the PELLMOOR_ variables and the hooks as it finds them, even when they are out of date.
  const std::string before =
      R"({"env": {"PELLMOOR_HOST": "h", "FOO": "1"}, "hooks": {"Stop": [@G]}, "theme": "dark"})";
  put(settings(), written(before), 0644);
  EXPECT_EQ(shown(configure_claude_code(state_)), kOlderBackedUp);
  // The expected document lists env members in a convenient order; written() sorts them before the
  // comparison.
  EXPECT_EQ(contents(settings()),
            written(R"({"env": {"PELLMOOR_HOST": "h", "FOO": "1", )" + telemetry_env_ +
                    R"(}, "hooks": {"Stop": [@G]}, "theme": "dark"})"));
  EXPECT_EQ(contents(backup()), written(before));
}

TEST_F(OlderConfigure, ShellFileMentioningTheEndpointOrUnreadableIsLeftAlone) {
  // Overrides the fixture's bash for this test alone and gives it back when the test ends.
  ScopedEnvVar zsh("SHELL", "/usr/bin/zsh");
  // The endpoint variable's name is enough to leave the file alone: its value 'x' is not the
  // hub's, and the marker line differs from the one this command writes.
  const std::string mine = "# >>> Pellmoor OTLP telemetry >>>\nexport OTEL_EXPORTER_OTLP_ENDPOINT='x'\n";
  put(home() / ".zshrc", mine, 0644);
  fs::create_directory(home() / ".bashrc");  // not the login shell's file: never looked at
  // No settings file existed, so the reply mentions no backup; the second run below finds the one
  // written here and does.
  EXPECT_EQ(shown(configure_claude_code(state_)), kOlderConfigured);
  EXPECT_EQ(contents(home() / ".zshrc"), mine);
  EXPECT_EQ(file_mode(home() / ".zshrc"), 0644u);

  fs::remove(home() / ".zshrc");
  // Trouble with the shell file does not fail the command, and its reply gives no hint of it; the
  // settings are written all the same.
  fs::create_directory(home() / ".zshrc");  // exists but cannot be read as text
  EXPECT_EQ(shown(configure_claude_code(state_)), kOlderBackedUp);
  EXPECT_TRUE(fs::is_directory(home() / ".zshrc"));
}

TEST_F(OlderConfigure, ShellLinesGoAfterTheUsersLastLine) {
  // The user's line has no final newline. The newline at the start of the added block ends it;
  // without that, the block's comment would run on from the alias.
  put(home() / ".bashrc", "alias ll='ls -l'", 0644);
  EXPECT_EQ(shown(configure_claude_code(state_)), kOlderConfigured);
  EXPECT_EQ(contents(home() / ".bashrc"), "alias ll='ls -l'" + shell_lines());
}

TEST_F(OlderConfigure, DamagedSettingsStopEverything) {
  // The settings are read before anything else is changed, so a parse error leaves the login
  // session and the shell file untouched, and no backup is made.
  put(settings(), "{x", 0644);
  EXPECT_EQ(shown(configure_claude_code(state_)), std::string("error: ") + kNotJson);
  EXPECT_EQ(contents(settings()), "{x");
  EXPECT_FALSE(fs::exists(backup()));
  EXPECT_TRUE(login_->calls().empty());
  EXPECT_FALSE(fs::exists(home() / ".bashrc"));
}

}  // namespace

// The three commands answer through the shell's dispatcher.
class ClaudeCodeSurface : public commands::HubCommands {
 protected:
  // Gives the commands a temporary home, so that calls through the dispatcher do not reach the
  // real one.
  core::testing::IsolatedEnv env_;
};

// The calls build on one another: the first finds no settings, the second creates them, the third
// therefore reports a backup, and the last removes what the two configuring commands wrote.
// Changing their order changes the replies.
TEST_F(ClaudeCodeSurface, CommandsAreReachable) {
  EXPECT_EQ(shown(call("unconfigure_claude_code_conn")), "result \"Already unconfigured\"");
  // An argument the command does not know is ignored and does not make the call fail.
  EXPECT_EQ(shown(call("configure_claude_code_conn", {{"extra", 1}})),
            "result \"Configured \u2014 OTLP + hooks \u2192 127.0.0.1:4318 \u2014 restart Claude Code to apply\"");
  EXPECT_EQ(shown(call("configure_claude_code")),
            "result \"Configured \u2014 OTLP \u2192 127.0.0.1:4318 (backup saved) \u2014 restart Claude Code to apply\"");
  EXPECT_EQ(shown(call("unconfigure_claude_code_conn")),
            "result \"Unconfigured \u2014 OTLP + hooks removed \u2014 restart Claude Code to apply\"");
  // Unconfiguring empties the settings of the hub's members but does not delete the file, even
  // though the hub created it.
  EXPECT_TRUE(std::filesystem::exists(env_.home() / ".claude" / "settings.json"));
}

}  // namespace pellmoor::connections
