#include <gtest/gtest.h>

#include "core/testing/command.hpp"
#include "core/testing/process_memory.hpp"
#include "memory-server/tests/memory_server.hpp"

namespace {

using core::json::Json;
using neurovel::testing::MemoryServer;

MemoryServer& server() {
  static MemoryServer s;
  return s;
}

struct CurlReply {
  std::string headers;
  std::vector<Json> messages;  // from the "data: " lines, as the stdio bridge reads them
};

// One JSON-RPC message posted by curl as the bridge posts it.
CurlReply post(const Json& message) {
  auto& s = server().server();
  auto r = core::testing::run_command(
      {"curl", "-sS", "-D", "/dev/stderr", "--cacert", s.identity().cert_file.string(), "-H",
       "Authorization: Bearer " + s.identity().token, "-H", "Content-Type: application/json", "-H",
       "Accept: application/json, text/event-stream", "--data-binary", "@-", s.base_url() + "/mcp/"},
      message.dump(), core::testing::Stderr::merge);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  CurlReply reply;
  std::size_t start = 0;
  while (start < r.out.size()) {
    std::size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    std::string line = r.out.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("data: ")) reply.messages.push_back(Json::parse(line.substr(6)));
    else reply.headers += line + "\n";
    start = end + 1;
  }
  return reply;
}

Json call_tool(const std::string& name, Json args) {
  auto reply = post({{"jsonrpc", "2.0"}, {"id", 7}, {"method", "tools/call"}, {"params", {{"name", name}, {"arguments", args}}}});
  EXPECT_EQ(reply.messages.size(), 1u) << reply.headers;
  return reply.messages.empty() ? Json() : reply.messages[0]["result"];
}

TEST(Mcp, InitializeAndListTheToolsStatelessly) {
  ASSERT_TRUE(server().started());
  auto init = post({{"jsonrpc", "2.0"},
                    {"id", 1},
                    {"method", "initialize"},
                    {"params", {{"protocolVersion", "2025-03-26"}, {"capabilities", Json::object()},
                                {"clientInfo", {{"name", "curl"}, {"version", "1"}}}}}});
  ASSERT_EQ(init.messages.size(), 1u) << init.headers;
  EXPECT_EQ(init.messages[0]["result"]["serverInfo"]["name"], "neurovel");
  EXPECT_EQ(init.headers.find("mcp-session-id"), std::string::npos) << init.headers;

  auto list = post({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}});
  ASSERT_EQ(list.messages.size(), 1u);
  std::set<std::string> names;
  for (const auto& tool : list.messages[0]["result"]["tools"]) {
    names.insert(tool["name"]);
    EXPECT_EQ(tool["inputSchema"]["type"], "object");
  }
  EXPECT_EQ(names, (std::set<std::string>{"add_memory", "search_memories", "get_project_facts"}));
}

TEST(Mcp, AddAMemoryThenFindItAndItsFacts) {
  ASSERT_TRUE(server().started());
  auto added = call_tool("add_memory", {{"content", "We chose the blue heron as mascot"},
                                        {"type", "decision"},
                                        {"project", "mcp-p"},
                                        {"tags", {"brand"}}});
  ASSERT_FALSE(added.value("isError", false)) << added.dump();
  auto record = Json::parse(added["content"][0]["text"].get<std::string>());
  EXPECT_EQ(record["type"], "decision");

  auto found = call_tool("search_memories", {{"query", "herons mascot"}, {"project", "mcp-p"}, {"limit", 5}});
  ASSERT_FALSE(found.value("isError", false)) << found.dump();
  auto results = Json::parse(found["content"][0]["text"].get<std::string>());
  ASSERT_EQ(results["items"].size(), 1u) << results.dump();
  EXPECT_EQ(results["items"][0]["id"], record["id"]);

  auto facts = call_tool("get_project_facts", {{"project", "mcp-p"}});
  EXPECT_EQ(facts["content"][0]["text"], "- **Decision:** We chose the blue heron as mascot\n");

  // The same memory is what the app lists.
  EXPECT_EQ(server().call("GET", "/memories?project=mcp-p").body["total"], 1);
}

// Ten searches of 1 MB memories in one batch: the answer stops at its byte
// bound, the searches past it get errors with their ids, and the server's
// memory stays within a few hundred MB.
TEST(Mcp, ABatchOfLargeSearchesStaysWithinItsBound) {
  ASSERT_TRUE(server().started());
  std::string content;
  while (content.size() < 1'000'000) content += "needle haystack ";
  for (int i = 0; i < 10; ++i) {
    auto added = call_tool("add_memory", {{"content", content + std::to_string(i)}, {"project", "mcp-batch"}});
    ASSERT_FALSE(added.value("isError", false)) << added.dump().substr(0, 300);
  }
  Json batch = Json::array();
  for (int i = 1; i <= 10; ++i)
    batch.push_back({{"jsonrpc", "2.0"}, {"id", i}, {"method", "tools/call"},
                     {"params", {{"name", "search_memories"}, {"arguments", {{"query", "needle"}, {"project", "mcp-batch"}}}}}});
  const pid_t pid = server().server().process().pid();
  core::testing::reset_peak(pid);
  const std::size_t before = core::testing::status_bytes(pid, "VmRSS");
  auto reply = post(batch);
  ASSERT_EQ(reply.messages.size(), 10u) << reply.headers;
  int whole = 0;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(reply.messages[i]["id"], i + 1);
    if (reply.messages[i].contains("result")) ++whole;
  }
  EXPECT_GE(whole, 1);
  EXPECT_LT(whole, 10);  // 32 MiB hold three answers of ten 1 MB memories
  const std::size_t peak = core::testing::status_bytes(pid, "VmHWM");
  EXPECT_LT(peak - before, 200 * core::testing::kMiB) << "before " << before << ", peak " << peak;
}

TEST(Mcp, BadArgumentsAreToolErrors) {
  ASSERT_TRUE(server().started());
  std::string many_words;  // one past the bound
  for (int i = 0; i < 65; ++i) many_words += "w ";
  struct Case {
    const char* tool;
    Json args;
  } cases[] = {{"add_memory", Json::object()},
               {"add_memory", {{"content", "x"}, {"type", "gossip"}}},
               {"add_memory", {{"content", "x"}, {"tags", "one"}}},
               {"add_memory", {{"content", "x"}, {"supersedes", "00000000-0000-0000-0000-000000000000"}}},
               {"search_memories", {{"query", 5}}},
               {"search_memories", {{"query", "x"}, {"limit", 0}}},
               {"search_memories", {{"query", many_words}}}};
  for (const auto& c : cases) {
    auto result = call_tool(c.tool, c.args);
    EXPECT_TRUE(result.value("isError", false)) << c.tool << " " << c.args.dump() << ": " << result.dump();
  }
}

}  // namespace
