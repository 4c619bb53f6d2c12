/*
 * Drives the server's JSON-RPC endpoint with a real curl process, so headers, event lines and very
 * large answers are seen as a client outside the program gets them. A message goes through post()
 * to curl(), whose merged output is split into headers and parsed messages; call_tool() wraps this
 * for a single tool. The tests share one server process and its database, and stay apart by using
 * project names of their own. Two of them also measure the server process's peak memory while it
 * answers.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/companion/mcp_endpoint.hpp"
#include "core/testing/command.hpp"
#include "core/testing/process_memory.hpp"
#include "memory-server/tests/memory_server.hpp"

namespace {

using core::json::Json;
using neurovel::testing::MemoryServer;

MemoryServer& server() {
  // Started by the first caller and kept for the rest of the run, so stored memories outlast the
  // test that made them.
  static MemoryServer s;
  return s;
}

// Lines that are not "data: " lines all land in headers, blank ones and other body lines included,
// which is why failed checks print it.
struct CurlReply {
  std::string headers;
  std::vector<Json> messages;  // from the "data: " lines, as the stdio bridge reads them
};

// curl with the server's certificate and token, its headers (-D) and body
// in one text; curl has no cap on the size of an answer.
std::string curl(std::vector<std::string> args, const std::string& input = "") {
  auto& s = server().server();
  // The headers go to stderr, which Stderr::merge below folds into the same text as the body, so
  // one string carries both.
  std::vector<std::string> command = {"curl", "-sS", "-D", "/dev/stderr", "--cacert", s.identity().cert_file.string(),
                                      "-H", "Authorization: Bearer " + s.identity().token};
  command.insert(command.end(), args.begin(), args.end());
  auto r = core::testing::run_command(command, input, core::testing::Stderr::merge);
  EXPECT_EQ(r.exit_code, 0) << r.out.substr(0, 300);
  return r.out;
}

// One JSON-RPC message posted by curl as the bridge posts it.
CurlReply post(const Json& message) {
  auto& s = server().server();
  // The message travels on stdin and --data-binary sends it unchanged, so its size is not limited
  // by the length of a command line.
  const std::string out = curl({"-H", "Content-Type: application/json", "-H", "Accept: application/json, text/event-stream",
                                "--data-binary", "@-", s.base_url() + "/mcp/"},
                               message.dump());
  CurlReply reply;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    // A last line without a newline is still handled: end becomes the size, and start then moves
    // past it and ends the loop.
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    // HTTP header lines end in CRLF; the split at '\n' leaves the '\r' behind.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The prefix is six characters long, so "data: {\"id\":7}" is parsed as {"id":7}.
    if (line.starts_with("data: ")) reply.messages.push_back(Json::parse(line.substr(6)));
    else reply.headers += line + "\n";
    start = end + 1;
  }
  return reply;
}

// The id can be fixed because a post here carries a single request. Without any message the
// failure is recorded and a null Json returned, so that messages[0] is not read from an empty
// vector.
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

  // Sent on a new connection by a new curl process, with nothing carried over from initialize, so
  // the server must answer without a session.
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
  // The tool's record is JSON held as text inside the JSON-RPC result, so it needs a second parse.
  auto record = Json::parse(added["content"][0]["text"].get<std::string>());
  EXPECT_EQ(record["type"], "decision");

  // The memory says "heron" and the query "herons", so the search must not demand that each word
  // occur exactly as written.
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
  // The phrase is 16 bytes, so 62,500 rounds give exactly 1,000,000 bytes; the loop number added
  // below makes the ten contents differ.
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
  // The kernel's VmHWM is a high-water mark over the life of the process. Without the reset it
  // would still show the peak from storing the memories.
  core::testing::reset_peak(pid);
  const std::size_t before = core::testing::status_bytes(pid, "VmRSS");
  auto reply = post(batch);
  // A search that is refused still needs a message of its own, so the count stays ten, and the
  // loop below also holds the answers to the order of the requests.
  ASSERT_EQ(reply.messages.size(), 10u) << reply.headers;
  int whole = 0;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(reply.messages[i]["id"], i + 1);
    if (reply.messages[i].contains("result")) ++whole;
  }
  // One whole answer is about 10 MB, so three take 30 MB of the 33.5 MB in 32 MiB and a fourth
  // would not fit. The checks ask only for some whole and some refused.
  EXPECT_GE(whole, 1);
  EXPECT_LT(whole, 10);  // 32 MiB hold three answers of ten 1 MB memories
  const std::size_t peak = core::testing::status_bytes(pid, "VmHWM");
  EXPECT_LT(peak - before, 200 * core::testing::kMiB) << "before " << before << ", peak " << peak;
}

// A page of 2 MB memories asked for whole, by the list route and by a
// search: the answer keeps the rows that fit in its byte bound and says
// where the rest begins, and the server's memory stays within a few
// hundred MB.
TEST(Mcp, ALargePageStopsAtItsBytesAndSaysSo) {
  ASSERT_TRUE(server().started());
  std::string content;
  while (content.size() < 1'900'000) content += "needle haystack ";
  constexpr int kMemories = 48;  // 91 MB in all
  for (int i = 0; i < kMemories; ++i) {
    auto added = call_tool("add_memory", {{"content", content + std::to_string(i)}, {"project", "mcp-page"}});
    ASSERT_FALSE(added.value("isError", false)) << added.dump().substr(0, 300);
  }
  const std::string base = server().server().base_url();
  // The request is kept as a function so that it runs inside the loop, after the peak has been
  // reset, and not while the table is built.
  struct Case {
    const char* name;
    std::function<Json()> answer;  // the page as the caller reads it
    std::size_t bytes;             // its bound
  };
  // Both limits, 1000 and 100, are above the 48 stored memories, so the row limit can't be what
  // cuts the page short.
  const Case cases[] = {
      {"list route",
       [&] {
         // curl() returns headers and body in one text; the body starts four characters after the
         // start of the first blank-line mark.
         std::string out = curl({base + "/memories?project=mcp-page&limit=1000"});
         auto body = out.find("\r\n\r\n");
         return body == std::string::npos ? Json() : Json::parse(out.substr(body + 4));
       },
       core::companion::kMcpAnswerBytes},
      {"search tool",
       [&] {
         Json result = call_tool("search_memories", {{"query", "needle"}, {"project", "mcp-page"}, {"limit", 100}});
         // An error result is handed back as it is; it has no "items", so the ASSERT in the loop
         // fails and prints it.
         if (!result.is_object() || result.value("isError", false)) return result;
         return Json::parse(result["content"][0]["text"].get<std::string>());
       },
       core::companion::kMcpAnswerBytes / 2},
  };
  const pid_t pid = server().server().process().pid();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::testing::reset_peak(pid);
    const std::size_t before = core::testing::status_bytes(pid, "VmRSS");
    Json page = c.answer();
    // Read from the server's process, so the test's own copies of the parsed page don't count.
    const std::size_t peak = core::testing::status_bytes(pid, "VmHWM");
    EXPECT_LT(peak - before, 200 * core::testing::kMiB) << "before " << before << ", peak " << peak;
    ASSERT_TRUE(page.contains("items")) << page.dump().substr(0, 300);
    const std::size_t given = page["items"].size();
    EXPECT_GE(given, 1u);
    EXPECT_LT(given, std::size_t(kMemories));
    EXPECT_LE(page["items"].dump().size(), c.bytes);
    // The total counts all matches, not the rows given. As the request starts at offset 0, the
    // next offset equals the rows given: if 17 fit, next_offset is 17 and the note has "offset
    // 17".
    EXPECT_EQ(page["total"], kMemories);
    EXPECT_EQ(page.value("truncated", false), true);
    EXPECT_EQ(page["next_offset"], given);
    EXPECT_NE(page.value("note", "").find("offset " + std::to_string(given)), std::string::npos) << page["note"];
  }
}

TEST(Mcp, BadArgumentsAreToolErrors) {
  ASSERT_TRUE(server().started());
  std::string many_words;  // one past the bound
  // The same word is repeated, so the bound is expected to count words as given and not distinct
  // ones.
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
    // Refusals are expected as a result with isError set, not as a JSON-RPC error, which would
    // carry no result for call_tool() to return.
    auto result = call_tool(c.tool, c.args);
    EXPECT_TRUE(result.value("isError", false)) << c.tool << " " << c.args.dump() << ": " << result.dump();
  }
}

}  // namespace
