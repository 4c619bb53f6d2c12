// get_connection_statuses through the command surface, with a search path
// that holds only the real `which`, the tools a case installs and a `pgrep`
// (a recording stand-in that finds nothing, or the real one beside a process
// named claude).

#include <map>

#include "core/proc/process.hpp"
#include "hub/app/connections/shell_block_text.hpp"
#include "hub/tests/connections_fixture.hpp"

namespace pellmoor::connections {
namespace {

using core::json::Json;
using core::json::OrderedJson;

class Statuses : public ConnectionCommands {
 protected:
  Statuses() {
    fs::create_directories(bin_);
    fs::create_symlink("/usr/bin/which", bin_ / "which");
  }
  void executable(const fs::path& path, const std::string& text) const {
    ASSERT_TRUE(core::files::write_atomic(path, text, 0755));
  }
  void install(const std::vector<std::string>& programs) const {
    for (const char* name : {"claude", "gemini", "codex", "goose"}) fs::remove(bin_ / name);
    for (const auto& name : programs) executable(bin_ / name, "#!/bin/sh\n");
  }
  void no_claude_process() const {
    fs::remove(bin_ / "pgrep");
    executable(bin_ / "pgrep", "#!/bin/sh\necho \"$@\" >> '" + pgrep_log().string() + "'\nexit 1\n");
  }
  fs::path pgrep_log() const { return env_.root() / "pgrep.log"; }
  static OrderedJson row(const char* tool, const char* status, const char* detail) {
    return OrderedJson{{"tool", tool}, {"status", status}, {"detail", detail}};
  }

  fs::path bin_ = env_.root() / "bin";
  ScopedEnvVar path_{"PATH", bin_.string()};
};

const std::string kBlock = shell_block(telemetry_env_vars("h", "t", "/c"));
const OrderedJson kCursor = {{"tool", "Cursor"}, {"status", "coming_soon"}, {"detail", "not yet supported"}};

TEST_F(Statuses, FromTheProgramsAndTheFiles) {
  no_claude_process();
  const std::string endpoint = R"("env":{"OTEL_EXPORTER_OTLP_ENDPOINT":"https://h:4318"})";
  struct Case {
    const char* what;
    std::vector<std::string> installed;
    std::map<std::string, std::string> files;
    std::vector<OrderedJson> rows;  // Claude Code, Gemini CLI, Codex CLI, Goose
  };
  const std::vector<Case> cases = {
      {"nothing installed, files present",
       {},
       {{".gemini/settings.json", R"({"telemetry":{"enabled":true,"otlpEndpoint":"x"}})"}, {".bashrc", kBlock}},
       {row("Claude Code", "not_detected", "not installed"), row("Gemini CLI", "not_detected", "not installed"),
        row("Codex CLI", "not_detected", "not installed"), row("Goose", "not_detected", "not installed")}},
      {"installed, no files",
       {"claude", "gemini", "codex", "goose"},
       {},
       {row("Claude Code", "not_configured", "installed"), row("Gemini CLI", "not_configured", "installed"),
        row("Codex CLI", "not_configured", "installed"), row("Goose", "not_configured", "installed")}},
      {"configured",
       {"claude", "gemini", "codex", "goose"},
       {{".claude/settings.json",
         "{" + endpoint + R"(,"hooks":{"Stop":[{"hooks":[{"type":"command","command":"bash ~/pellmoor_relay.sh"}]}]}})"},
        {".gemini/settings.json", R"({"telemetry":{"enabled":true,"otlpEndpoint":"https://h:4318"}})"},
        {".codex/config.toml", "# [otel]\nmodel = 'o3'\n"},
        {".bashrc", "a\n" + kBlock}},
       {row("Claude Code", "configured", "OTLP + hooks enabled"), row("Gemini CLI", "configured", "OTLP enabled"),
        row("Codex CLI", "configured", "OTLP enabled"), row("Goose", "configured", "OTLP via env vars")}},
      {"half configured",
       {"claude", "gemini", "codex", "goose"},
       {{".claude/settings.json", "{" + endpoint + R"(,"hooks":[{"command":"pellmoor_relay"}]})"},
        {".gemini/settings.json", R"({"telemetry":{"enabled":"true","otlpEndpoint":"https://h:4318"}})"},
        {".codex/config.toml", "[otel.exporter]\n"},
        {".bashrc", std::string(kBlockStart) + "\nexport X=1\n"}},
       {row("Claude Code", "configured", "OTLP enabled (hooks missing)"),
        row("Gemini CLI", "not_configured", "installed"), row("Codex CLI", "not_configured", "installed"),
        row("Goose", "not_configured", "installed")}},
      {"unparsable and misshapen files",
       {"claude", "gemini", "codex", "goose"},
       {{".claude/settings.json", R"({"env":{"OTEL_EXPORTER_OTLP_ENDPOINT":4318}})"},
        {".gemini/settings.json", "{"},
        {".codex/config.toml", "[otel"},
        {".zshrc", kBlock}},
       {row("Claude Code", "not_configured", "installed"), row("Gemini CLI", "not_configured", "installed"),
        row("Codex CLI", "not_configured", "installed"), row("Goose", "not_configured", "installed")}},
  };
  for (const auto& c : cases) {
    const core::testing::IsolatedEnv fresh;
    install(c.installed);
    for (const auto& [name, text] : c.files) put(name, text);
    auto reply = call("get_connection_statuses");
    ASSERT_TRUE(reply) << reply.error();
    OrderedJson expected = OrderedJson::array();
    for (const auto& r : c.rows) expected.push_back(r);
    expected.push_back(kCursor);
    EXPECT_EQ(*reply, expected) << c.what << "\n" << reply->dump(2);
  }
  // One process test per call, by name and ignoring case.
  std::string calls;
  for (std::size_t i = 0; i < cases.size(); ++i) calls += "-i claude\n";
  EXPECT_EQ(core::files::read_file(pgrep_log()).value_or(""), calls);
}

TEST_F(Statuses, AClaudeProcessCountsAsDetected) {
  fs::create_symlink("/usr/bin/pgrep", bin_ / "pgrep");
  const fs::path claude = env_.root() / "elsewhere" / "claude";
  fs::create_directories(claude.parent_path());
  fs::copy_file("/bin/sleep", claude);
  auto process = core::proc::Process::start({.argv = {claude.string(), "60"}});
  ASSERT_TRUE(process) << process.error().message();
  install({});

  auto reply = call("get_connection_statuses");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)[0], row("Claude Code", "not_configured", "running"));
  put(".claude/settings.json", R"({"env":{"OTEL_EXPORTER_OTLP_ENDPOINT":"https://h:4318"}})");
  reply = call("get_connection_statuses");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)[0], row("Claude Code", "configured", "OTLP enabled (hooks missing)"));
}

}  // namespace
}  // namespace pellmoor::connections
