// lockmere-mcp as a process: what reaches standard output and standard
// error, and how it ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "core/base/json.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"
#include "core/testing/process_memory.hpp"
#include "core/testing/temp_env.hpp"
#include "vault-mcp/jsonrpc.hpp"
#include "vault-mcp/tests/silent_vault.hpp"

namespace lockmere_mcp {
namespace {

using core::json::Json;
using core::testing::ChildProcess;

// Has no line end, so the caller adds one. Its id 0 is not used by the other requests, which lets
// a test pick out the opening reply.
const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";

std::string ping(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})"; }
// The exact reply to ping(id), also without its line end, so the two can be compared as they are
// read.
std::string pong(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":{}})"; }

// A ping request padded to exactly `size` bytes.
std::string ping_of_size(int id, std::size_t size) {
  // `size` must be at least the length of head and tail together, or the subtraction below wraps
  // around. With a one-digit id they take 57 and 3 bytes, so a size of 100 leaves room for 40 of
  // padding.
  const std::string head = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping","params":{"pad":")";
  const std::string tail = "\"}}";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}


// lockmere-mcp started on a pipe, and its session opened.
struct Session {
  // The process starts with the Session, so a test sets up its IsolatedEnv first.
  ChildProcess mcp{{LOCKMERE_MCP}, core::testing::Stdin::pipe};

  bool open() {
    // The prefix reaches as far as "result", so an error reply gives false, and so does no line at
    // all. Reading the reply here also leaves the next line() free for the test's own answers.
    return mcp.write(kInitialize + "\n") && mcp.line().value_or("").starts_with(R"({"jsonrpc":"2.0","id":0,"result")");
  }
};

TEST(Stdio, ServesUntilItsInputClosesAndWritesOnlyJsonRpc) {
  core::testing::IsolatedEnv env;
  // Takes in the line endings a client may send: a notification ended by \r\n, then an empty line,
  // and a last request with no line end before the input closes. The notification and the empty
  // line get no reply, which leaves three.
  const std::string input =
      kInitialize +
      "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\r\n\n"
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"vault_status"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
  auto r = core::testing::run_command({LOCKMERE_MCP}, input);
  EXPECT_EQ(r.exit_code, 0);
  std::vector<Json> lines;
  std::istringstream out(r.out);
  // Parsing throws on a line that is not JSON, so a log message on standard output would fail the
  // test.
  for (std::string line; std::getline(out, line);) lines.push_back(Json::parse(line));
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0]["id"], 0);
  // The first reply must be that of initialize, but the call and the ping may finish in either
  // order, so their ids are compared as a set.
  std::set<int> ids;
  for (std::size_t i = 1; i < lines.size(); ++i) ids.insert(lines[i]["id"].get<int>());
  EXPECT_EQ(ids, (std::set<int>{1, 2}));

  // Run again with the two streams joined, to see that the start line comes before the replies and
  // the stop line after them.
  auto both = core::testing::run_command({LOCKMERE_MCP}, input, core::testing::Stderr::merge);
  EXPECT_TRUE(both.out.starts_with("Lockmere MCP server starting...\n")) << both.out;
  EXPECT_TRUE(both.out.ends_with("Lockmere MCP server stopped.\n")) << both.out;
}

TEST(Stdio, AFailedHandshakeEndsInFailure) {
  // A ping is answered but does not save a session whose input then closes. An overlong line ends
  // the handshake at once, even though a good initialize follows it.
  const std::pair<std::string, std::string> cases[] = {
      {"", "Failed to start MCP server: connection closed: initialize request\n"},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n",
       "Failed to start MCP server: expected initialize request, got method tools/list\n"},
      {ping(1) + "\n", R"({"jsonrpc":"2.0","id":1,"result":{}})" "\n"
       "Failed to start MCP server: connection closed: initialize request\n"},
      {ping_of_size(1, kMaxLineBytes + 1) + "\n" + kInitialize + "\n",
       "Failed to start MCP server: line longer than 4194304 bytes\n"},
  };
  for (const auto& [input, why] : cases) {
    auto r = core::testing::run_command({LOCKMERE_MCP}, input, core::testing::Stderr::merge);
    EXPECT_EQ(r.exit_code, 1) << input;
    // The full output is compared, so a failed start must not print the stop line.
    EXPECT_EQ(r.out, "Lockmere MCP server starting...\n" + why) << input;
  }
}

TEST(Stdio, APingBeforeInitializeIsAnsweredAndTheServerStaysUp) {
  core::testing::IsolatedEnv env;
  Session s;
  for (int id : {1, 2}) {
    ASSERT_TRUE(s.mcp.write(ping(id) + "\n"));
    // Each answer is read before the next ping is sent, so the server cannot be holding its
    // replies until the input ends.
    EXPECT_EQ(s.mcp.line(), pong(id));
  }
  ASSERT_TRUE(s.open());
  ASSERT_TRUE(s.mcp.write(ping(3) + "\n"));
  EXPECT_EQ(s.mcp.line(), pong(3));
  s.mcp.close_input();
  EXPECT_EQ(s.mcp.wait(), 0);
}

TEST(Stdio, ALineOverTheCapIsRefusedUnheldAndTheNextIsServed) {
  core::testing::IsolatedEnv env;
  const std::string refused =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,)"
      R"("message":"Invalid Request: line longer than 4194304 bytes"}})";
  // The cap counts the line without its newline: 4194304 bytes are served and 4194305 are refused.
  const std::pair<std::size_t, std::string> cases[] = {
      {kMaxLineBytes, pong(7)},
      {kMaxLineBytes + 1, refused},
      {std::size_t{64} << 20, refused},
  };
  for (const auto& [size, reply] : cases) {
    // A new process for each case, so the peak memory read below belongs to this line size alone.
    Session s;
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.mcp.write(ping_of_size(7, size) + "\n" + ping(8) + "\n")) << size;
    // Calls run side by side: the answers may come in either order.
    std::set<std::string> answers;
    // A missing reply goes in as "none" and makes the comparison fail.
    for (int i = 0; i < 2; ++i) answers.insert(s.mcp.line().value_or("none"));
    EXPECT_EQ(answers, (std::set<std::string>{reply, pong(8)})) << size;
    // Memory is checked only for refused lines, because a line within the cap has to be held to be
    // parsed.
    if (reply == refused) {
      // Holding even a quarter of the 64 MiB line would show.
      const std::size_t peak = core::testing::status_bytes(s.mcp.pid(), "VmHWM");
      // A reading of zero would pass the next check without showing anything.
      ASSERT_GT(peak, 0u) << size;
      EXPECT_LT(peak, 16 * core::testing::kMiB) << size;
    }
  }
}

TEST(Stdio, ClosingTheInputEndsItWhileCallsWaitOnAVaultThatDoesNotAnswer) {
  core::testing::IsolatedEnv env;
  std::filesystem::create_directories(env.home() / ".lockmere");
  testing::SilentVault vault(env.home() / ".lockmere" / "mcp.sock", testing::Silence::holds);
  ASSERT_TRUE(vault.listening());
  // With the streams joined, the stop line arrives in the same sequence as the replies, so the end
  // of the test can show that nothing came between or after.
  ChildProcess mcp({LOCKMERE_MCP}, core::testing::Stdin::pipe, core::testing::Stderr::merge);
  ASSERT_EQ(mcp.line(), "Lockmere MCP server starting...");
  ASSERT_TRUE(mcp.write(kInitialize + "\n"));
  ASSERT_TRUE(mcp.line().has_value());
  // One call for each worker, each one waiting on the vault at the production time limit.
  for (int id = 1; id <= 4; ++id)
    ASSERT_TRUE(mcp.write(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                          R"(,"method":"tools/call","params":{"name":"vault_status"}})" "\n"));
  // Waits until all four calls are connected; a ping sent earlier could be answered by a worker
  // that was still free.
  ASSERT_TRUE(vault.taken(4));
  // Every worker waits on the vault; a ping is still answered at once.
  ASSERT_TRUE(mcp.write(ping(9) + "\n"));
  // The silent vault holds its connections for 20 s, so no call can have ended by itself within
  // these 5 s.
  EXPECT_EQ(mcp.line(std::chrono::seconds(5)), pong(9));
  mcp.close_input();
  // Well inside the vault's 30 s: the calls are abandoned, not waited out.
  EXPECT_EQ(mcp.wait(std::chrono::seconds(10)), 0);
  // The line right after the pong is the stop line, so the abandoned calls wrote no replies.
  EXPECT_EQ(mcp.line(), "Lockmere MCP server stopped.");
  EXPECT_EQ(mcp.line(), std::nullopt);  // and nothing after it
}

}  // namespace
}  // namespace lockmere_mcp
