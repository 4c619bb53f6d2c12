// Registration in ~/.claude.json: which files get the entry, which are left
// byte for byte, project copies, and files that must never be written.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"
#include "sidecar-kit/mcp_config.hpp"
#include "sidecar-kit/tls.hpp"

namespace sidecar_kit::mcp_config {
namespace {

namespace fs = std::filesystem;
using core::json::Json;

// Registration works on .claude.json in an isolated home, so the developer's own file is never
// touched. Printed lines gather in out_, where a test can check both what was said and that
// nothing was.
class McpConfigTest : public ::testing::Test {
 protected:
  fs::path claude_json() const { return isolated_.home() / ".claude.json"; }
  // The full entry a registration writes, as JSON text, so it can be spliced into larger documents
  // or parsed alone.
  std::string entry(const std::string& script) const {
    return R"({"args": [")" + script + R"("], "command": "/usr/bin/python3", "type": "stdio"})";
  }
  core::Status register_now() {
    return ensure_registered(profile_, [this](std::string_view l) { out_ += std::string(l) + "\n"; });
  }

  const Profile& profile_ = thinkrel_profile();
  core::testing::IsolatedEnv isolated_;
  std::string out_;
};

// Each case gives the file before and after one registration, and whether the line was printed.
// The script path is worked out first because it lies in the isolated home and differs between
// runs.
TEST_F(McpConfigTest, EntryInPlaceAfterwards) {
  const std::string script = proxy_path(profile_).string();
  const std::string line = "Registered Thinkrel MCP server (stdio proxy at " + script + ")\n";
  struct Case {
    const char* name;
    std::optional<std::string> before;
    std::optional<std::string> after;  // none: the file keeps its bytes
    bool printed;
  };
  const Json fresh = {{"mcpServers", {{"thinkrel", Json::parse(entry(script))}}}};
  // Only the first argument decides whether an entry is in place: an extra argument and a foreign
  // type are left alone. A different path or a malformed entry is replaced whole, with its
  // neighbours kept. Removing a project's copy rewrites the file but prints nothing, since the
  // main entry was already right.
  const Case cases[] = {
      {"no file", std::nullopt, fresh.dump(2), true},
      {"null servers", R"({"mcpServers": null})", fresh.dump(2), true},
      // Keys in Claude Code's order and a type of its own: already in place, not written.
      {"in place", R"({"z": 1, "mcpServers": {"thinkrel": {"type": "x", "args": [")" + script + R"(", "more"]}}})",
       std::nullopt, false},
      {"other path", R"({"z": 1, "a": {"y": 2, "x": 3}, "mcpServers": {"other": {}, "thinkrel": {"args": ["/old.py"]}}})",
       R"({"a":{"x":3,"y":2},"mcpServers":{"other":{},"thinkrel":)" + entry(script) + R"(},"z":1})", true},
      {"no args", R"({"mcpServers": {"thinkrel": {"command": "x"}}})", fresh.dump(2), true},
      {"not an object entry", R"({"mcpServers": {"thinkrel": "x"}})", fresh.dump(2), true},
      {"project copy", R"({"mcpServers": {"thinkrel": )" + entry(script) +
                           R"(}, "projects": {"/p": {"mcpServers": {"thinkrel": {}, "keep": {}}}, "/q": {"mcpServers": []}, "/r": 1}})",
       R"({"mcpServers":{"thinkrel":)" + entry(script) +
           R"(},"projects":{"/p":{"mcpServers":{"keep":{}}},"/q":{"mcpServers":[]},"/r":1}})",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(claude_json());
    if (c.before) ASSERT_TRUE(core::files::write_atomic(claude_json(), *c.before, 0644));
    out_.clear();
    ASSERT_TRUE(register_now()) << register_now().error().message();
    const std::string text = core::files::read_file(claude_json()).value_or("<missing>");
    // Expected text passes through the parser and dump(2), so the table can stay compact while the
    // file is still compared byte for byte, sorted keys and indent included. A case without an
    // after text compares with the untouched original.
    EXPECT_EQ(text, c.after ? Json::parse(*c.after).dump(2) : *c.before);
    EXPECT_EQ(out_, c.printed ? line : "");
  }
}

TEST_F(McpConfigTest, RewriteKeepsTheFilesMode) {
  // Mode 0640 is neither the 0600 nor the 0644 used elsewhere in these tests, so a rewrite with a
  // fixed mode would show. The unrelated key has to survive as well.
  ASSERT_TRUE(core::files::write_atomic(claude_json(), R"({"numStartups": 3})", 0640));
  ASSERT_TRUE(register_now());
  EXPECT_EQ(core::testing::file_mode(claude_json()), 0640u);
  EXPECT_EQ(Json::parse(core::files::read_file(claude_json()).value())["numStartups"], 3);
}

// A file that does not parse is Claude Code's to repair: it keeps its bytes.
TEST_F(McpConfigTest, NeverWritesAFileThatDoesNotParse) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string file = claude_json().string();
  // The second text has 23 characters, so the parser meets the end at column 24, where it wants a
  // colon. The last two parse but have the wrong shape, and they are refused in the same way.
  const Case cases[] = {
      {"", file + ": [json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
                  "unexpected end of input; expected '[', '{', or a literal"},
      {R"({"mcpServers": {"other")", file + ": [json.exception.parse_error.101] parse error at line 1, column 24: "
                                          "syntax error while parsing object separator - unexpected end of input; "
                                          "expected ':'"},
      {"[1]", file + ": not a JSON object"},
      {R"({"mcpServers": []})", file + ": mcpServers is not an object"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(core::files::write_atomic(claude_json(), c.text, 0600));
    auto done = register_now();
    ASSERT_FALSE(done) << c.text;
    EXPECT_EQ(done.error().message(), c.error);
    EXPECT_EQ(core::files::read_file(claude_json()).value(), c.text);
  }
  // Checked once after the loop, as out_ is not cleared between cases: no refusal may claim a
  // registration.
  EXPECT_EQ(out_, "");
}

TEST_F(McpConfigTest, BridgeIsWrittenExecutableEveryTime) {
  ASSERT_TRUE(register_now());
  // By now the entry is in place and .claude.json needs no change, yet the next call must still
  // restore the bridge's text and its mode, from 0600 to 0755.
  ASSERT_TRUE(core::files::write_atomic(proxy_path(profile_), "stale", 0600));
  ASSERT_TRUE(register_now());
  EXPECT_EQ(core::testing::file_mode(proxy_path(profile_)), 0755u);
  EXPECT_EQ(core::files::read_file(proxy_path(profile_)).value(), proxy_script(profile_));
  EXPECT_EQ(proxy_path(profile_), tls::tls_dir(profile_) / "mcp_proxy.py");
  // Both profiles' bridges compile under the system interpreter.
  for (const Profile* p : {&thinkrel_profile(), &neurovel_profile()}) {
    // The script is compiled but not run, so a syntax error is caught without a server. Standard
    // error is merged into the output so that the failure message can show it.
    const auto compiled = core::testing::run_command(
        {"/usr/bin/python3", "-c", "import sys; compile(sys.stdin.read(), 'mcp_proxy.py', 'exec')"}, proxy_script(*p),
        core::testing::Stderr::merge);
    EXPECT_EQ(compiled.exit_code, 0) << compiled.out;
  }
}

// Without HOME, registration reports an error; it does not fall back to the working directory as
// the config paths do.
TEST_F(McpConfigTest, NoHomeDir) {
  core::testing::ScopedEnvVar home("HOME", std::nullopt);
  auto done = register_now();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "no home dir");
}

}  // namespace
}  // namespace sidecar_kit::mcp_config
