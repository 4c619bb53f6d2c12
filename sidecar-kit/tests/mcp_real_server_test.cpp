// The registered bridge in front of the real thinkrel-server on the kit's own
// identity: driven as an MCP client drives it, and shown connected by the
// real Claude Code's `claude mcp list`.

#include <gtest/gtest.h>

#include <set>

#include "core/base/json.hpp"
#include "core/companion/testing/running_server.hpp"
#include "core/proc/process.hpp"
#include "core/proc/which.hpp"
#include "core/testing/private_network.hpp"
#include "core/testing/temp_env.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/mcp_config.hpp"
#include "sidecar-kit/tls.hpp"

namespace sidecar_kit {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using namespace std::chrono_literals;

// The server is declared after the isolated home, so it is destroyed first, while the directories
// named in its environment still exist.
class McpRealServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const tls::Environment quiet{.print_line = [](std::string_view) {}};
    ASSERT_TRUE(tls::generate_credentials(profile_, quiet));
    // The port is chosen before anything starts, because the kit's config, the client config and
    // the server's own spec must all name the same one.
    const std::uint16_t port = core::companion::testing::free_port();
    ASSERT_TRUE(config::write_config(profile_, {{"port", port}}));
    ASSERT_TRUE(tls::write_client_config(profile_, quiet));
    fs::create_directories(isolated_.root() / "tmp");
    server_ = std::make_unique<core::companion::testing::RunningServer>(
        core::companion::testing::ServerSpec{.program = THINKREL_SERVER_EXE,
                                             .token_variable = profile_.token_variable,
                                             .env = {{"HOME", isolated_.home().string()},
                                                     {"XDG_DATA_HOME", isolated_.data_home().string()},
                                                     {"TMPDIR", (isolated_.root() / "tmp").string()}},
                                             .port = port},
        tls::tls_dir(profile_));
    // A fatal failure in SetUp keeps the test body from running, so neither test talks to a server
    // that did not come up.
    ASSERT_TRUE(server_->started());
    // The server took the kit's identity as it stood.
    ASSERT_EQ(server_->identity().token, tls::get_token(profile_));
    // Registration puts the bridge script at proxy_path() and names it in Claude Code's settings;
    // one test runs that script directly, the other reaches it through the settings.
    ASSERT_TRUE(mcp_config::ensure_registered(profile_, [](std::string_view) {}));
  }

  core::proc::Completed run(std::vector<std::string> argv, std::string input = {}) {
    auto done = core::proc::run({.argv = std::move(argv),
                                 .working_dir = isolated_.home().string(),
                                 .input = core::proc::Input::text,
                                 .input_text = std::move(input),
                                 .time_limit = 60s});
    // Fatal assertions cannot be used in a function that returns a value, so a failed launch is
    // recorded here and an empty result handed back for the caller's checks to reject.
    EXPECT_TRUE(done);
    return done ? *done : core::proc::Completed{};
  }

  const Profile& profile_ = thinkrel_profile();
  core::testing::IsolatedEnv isolated_;
  std::unique_ptr<core::companion::testing::RunningServer> server_;
};

TEST_F(McpRealServerTest, BridgeSpeaksMcpWithTheServer) {
  // Three messages go in but two replies are due: the middle one has no id, which makes it a
  // JSON-RPC notification.
  const std::string input =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},)"
      R"("clientInfo":{"name":"test","version":"1"}}})" "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n";
  const auto done = run({"/usr/bin/python3", mcp_config::proxy_path(profile_).string()}, input);
  EXPECT_TRUE(done.status.success()) << done.err;
  EXPECT_EQ(done.err, "");
  std::vector<Json> replies;
  // Splits the output at line breaks, one reply to a line; text after the last line break would
  // not be counted.
  for (std::size_t start = 0, end; (end = done.out.find('\n', start)) != std::string::npos; start = end + 1)
    replies.push_back(Json::parse(done.out.substr(start, end - start)));
  // Fatal, because the checks below index both replies.
  ASSERT_EQ(replies.size(), 2u) << done.out;
  EXPECT_EQ(replies[0]["id"], 1);
  EXPECT_TRUE(replies[0]["result"].contains("serverInfo")) << replies[0];
  EXPECT_EQ(replies[1]["id"], 2);
  std::set<std::string> tools;
  for (const auto& tool : replies[1]["result"]["tools"]) tools.insert(tool.value("name", ""));
  EXPECT_TRUE(tools.contains("search_knowledge") && tools.contains("get_document")) << replies[1];
}

TEST_F(McpRealServerTest, ClaudeCodeListsItConnected) {
  // A missing node skips the test, while a missing claude package under an installed node fails
  // it.
  if (!core::proc::which("node")) GTEST_SKIP() << "node is missing: Claude Code's npm package cannot be installed";
  const fs::path claude = fs::path(CLAUDE_CODE_PEER_DIR) / "node_modules" / ".bin" / "claude";
  ASSERT_TRUE(fs::exists(claude)) << claude << " is missing: run scripts/install-deps.sh";
  const auto done = run({claude.string(), "mcp", "list"});
  // The line must hold the exact registered command as well as the check mark (U+2714), so a
  // connection through some other entry would not pass.
  const std::string expected =
      "thinkrel: /usr/bin/python3 " + mcp_config::proxy_path(profile_).string() + " - \xE2\x9C\x94 Connected";
  EXPECT_NE(done.out.find(expected), std::string::npos) << done.out << done.err;
}

}  // namespace
}  // namespace sidecar_kit
