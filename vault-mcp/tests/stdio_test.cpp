// lockmere-mcp as a process: what reaches standard output and standard
// error, and how it ends.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "core/base/json.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"

namespace lockmere_mcp {
namespace {

using core::json::Json;

TEST(Stdio, ServesUntilItsInputClosesAndWritesOnlyJsonRpc) {
  core::testing::IsolatedEnv env;
  const std::string input =
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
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
  for (std::string line; std::getline(out, line);) lines.push_back(Json::parse(line));
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0]["id"], 0);
  std::set<int> ids;
  for (std::size_t i = 1; i < lines.size(); ++i) ids.insert(lines[i]["id"].get<int>());
  EXPECT_EQ(ids, (std::set<int>{1, 2}));

  auto both = core::testing::run_command({LOCKMERE_MCP}, input, core::testing::Stderr::merge);
  EXPECT_TRUE(both.out.starts_with("Lockmere MCP server starting...\n")) << both.out;
  EXPECT_TRUE(both.out.ends_with("Lockmere MCP server stopped.\n")) << both.out;
}

TEST(Stdio, AFailedHandshakeEndsInFailure) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "Failed to start MCP server: connection closed: initialize request\n"},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n",
       "Failed to start MCP server: expected initialize request, got method tools/list\n"},
  };
  for (const auto& [input, why] : cases) {
    auto r = core::testing::run_command({LOCKMERE_MCP}, input, core::testing::Stderr::merge);
    EXPECT_EQ(r.exit_code, 1) << input;
    EXPECT_EQ(r.out, "Lockmere MCP server starting...\n" + why) << input;
  }
}

}  // namespace
}  // namespace lockmere_mcp
