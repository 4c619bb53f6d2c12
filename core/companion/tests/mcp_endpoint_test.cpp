// MCP on POST /mcp/ of a tiny server, stateless: JSON-RPC messages posted
// with curl, answered as one JSON body or as "data:" lines of an event
// stream when Accept names it; and the MCP TypeScript SDK's Streamable HTTP
// client listing and calling its tools.

#include <gtest/gtest.h>

#include "core/companion/tests/tiny_server.hpp"
#include "core/testing/command.hpp"
#include "core/testing/private_network.hpp"

namespace core::companion::testing {
namespace {

using core::net::testing::Call;
using core::net::testing::Protocol;

const std::string kBearer = "Authorization: Bearer " + kToken;

// The replies of an answer: the "data:" lines of a stream, else the body.
Json replies_of(const core::net::testing::Reply& reply, bool stream) {
  // Both forms end up as an array of replies, so one table of expected values serves the JSON and
  // the stream runs.
  Json out = Json::array();
  if (stream) {
    // The count is asked first because at() throws when the header is absent, and a missing header
    // should fail the check instead.
    EXPECT_EQ(reply.headers.count("content-type") ? reply.headers.at("content-type") : "", "text/event-stream");
    std::size_t at = 0;
    while ((at = reply.body.find("data: ", at)) != std::string::npos) {
      auto end = reply.body.find('\n', at);
      // Takes what lies between "data: " (6 characters) and the newline. For "data: {}\n" at 0,
      // end is 8 and the length 8 - 0 - 6 = 2, giving "{}". A line that does not parse becomes a
      // string, which then fails the comparison.
      out.push_back(core::json::try_parse(reply.body.substr(at + 6, end - at - 6)).value_or(Json("bad line")));
      at = end;
    }
    return out;
  }
  if (reply.body.empty()) return out;
  Json body = core::json::try_parse(reply.body).value_or(Json("not JSON: " + reply.body));
  // A batch is answered with an array already; a single reply is wrapped to match it.
  return body.is_array() ? body : Json::array({body});
}

// The id is a Json value because replies must repeat it as sent: the cases use numbers, a string,
// an object and null.
Json result(Json id, Json value) { return {{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"result", std::move(value)}}; }
Json error(Json id, int code, std::string message) {
  return {{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"error", {{"code", code}, {"message", std::move(message)}}}};
}
// What a tool call results in: a list holding one text block, and the flag that marks the tool's
// own failure. The outermost braces of the content are the list, the next ones the block.
Json text(std::string t, bool is_error = false) {
  return {{"content", {{{"type", "text"}, {"text", std::move(t)}}}}, {"isError", is_error}};
}
// The arguments are pasted in as raw JSON, so a case can also send null or an array. The name is
// not escaped and must not need it.
std::string call(int id, const std::string& name, const std::string& arguments) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + name +
         R"(","arguments":)" + arguments + "}}";
}

// One request body with the status and replies it must get. Null replies together with status 400
// mean a parse error, whose text is not compared in full.
struct Case {
  const char* what;
  std::string body;
  int status;
  Json replies;
};

// The parameter says whether the client accepts an event stream. All cases of one run share one
// server, so a case must not rely on a state left by another.
class McpOverHttp : public ::testing::TestWithParam<bool> {
 protected:
  TinyServer server;
};

TEST_P(McpOverHttp, AnswersEachMessage) {
  const bool stream = GetParam();
  // Compared whole, so the order of the tools counts: echo first, then shout.
  const Json tools_listed = Json::array(
      {{{"name", "echo"}, {"description", "Answers its arguments."},
        {"inputSchema", {{"type", "object"}, {"properties", {{"text", {{"type", "string"}}}}}}}},
       {{"name", "shout"}, {"description", "Answers its text in capitals."},
        {"inputSchema", {{"type", "object"}, {"required", {"text"}}}}}});
  const Json server_info = {{"name", "tiny"}, {"version", "1.2.3"}};
  const Json capabilities = {{"tools", Json::object()}};
  // One ping more than a batch takes, and a notification past the bound,
  // which needs no answer: the last request is answered without being run.
  std::string pings = "[";
  Json pinged = Json::array();
  // The loop includes the bound itself. With a bound of 64 it makes 65 pings: ids 0 to 63 get an
  // empty result and id 64 the error. The error text holds the 64 literally, so it has to change
  // with the constant.
  for (std::size_t i = 0; i <= kMcpBatchMessages; ++i) {
    pings += R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"ping"},)";
    pinged.push_back(i < kMcpBatchMessages ? result(i, Json::object())
                                           : error(i, -32600, "a batch takes at most 64 messages"));
  }
  // Each ping ends in a comma, so this last message also closes the array properly.
  pings += R"({"jsonrpc":"2.0","method":"notifications/x"}])";
  // The status tells three outcomes apart. 400 is for a body that does not parse or is no valid
  // request, and 202 for messages that need no reply. The rest get 200, even when the reply is an
  // error such as an unknown method. A tool that fails gives a result with isError set, while an
  // unknown tool or bad arguments give an error object. A known protocol version is repeated; an
  // unknown one is answered with the server's own.
  const Case cases[] = {
      {"initialize",
       R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})",
       200,
       {result(1, {{"protocolVersion", "2025-03-26"}, {"capabilities", capabilities}, {"serverInfo", server_info},
                   {"instructions", "Use echo."}})}},
      {"initialize with a version it does not know",
       R"({"jsonrpc":"2.0","id":"a","method":"initialize","params":{"protocolVersion":"1999-01-01"}})", 200,
       {result("a", {{"protocolVersion", "2025-11-25"}, {"capabilities", capabilities}, {"serverInfo", server_info},
                     {"instructions", "Use echo."}})}},
      {"ping before any initialize", R"({"jsonrpc":"2.0","id":2,"method":"ping"})", 200, {result(2, Json::object())}},
      {"tools/list", R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})", 200, {result(3, {{"tools", tools_listed}})}},
      {"a call", call(4, "echo", R"({"text":"h\u00e9"})"), 200, {result(4, text("{\n  \"text\": \"h\xC3\xA9\"\n}"))}},
      {"a call answering text", call(5, "shout", R"({"text":"hi"})"), 200, {result(5, text("HI"))}},
      {"a tool's failure", call(6, "shout", "{}"), 200, {result(6, text("text is required", true))}},
      {"null arguments", call(7, "echo", "null"), 200, {result(7, text("{}"))}},
      {"arguments that are no object", call(8, "echo", "[1]"), 200,
       {error(8, -32602, "arguments must be an object")}},
      {"an unknown tool", call(9, "nope", "{}"), 200, {error(9, -32602, "Unknown tool: nope")}},
      {"a call without a name", R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{}})", 200,
       {error(10, -32602, "missing tool name")}},
      {"an unknown method", R"({"jsonrpc":"2.0","id":11,"method":"resources/list"})", 200,
       {error(11, -32601, "Method not found: resources/list")}},
      {"not JSON", R"({"jsonrpc":"2.0",)", 400, {}},  // the parser's text is checked below
      {"not JSON-RPC 2.0", R"({"jsonrpc":"1.0","id":12,"method":"ping"})", 400,
       {error(12, -32600, "Invalid Request")}},
      {"an id of the wrong type", R"({"jsonrpc":"2.0","id":{},"method":"ping"})", 400,
       {error(Json::object(), -32600, "Invalid Request")}},
      {"an empty batch", "[]", 400, {error(nullptr, -32600, "Invalid Request")}},
      {"a batch", R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/x"},)" +
                      call(2, "shout", R"({"text":"b"})") + "]",
       200, {result(1, Json::object()), result(2, text("B"))}},
      {"a batch past its count", pings, 200, pinged},
      {"a notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202, Json::array()},
      {"a response from the client", R"({"jsonrpc":"2.0","id":5,"result":{}})", 202, Json::array()},
  };
  std::vector<std::string> headers = {kBearer, "Content-Type: application/json"};
  // The Accept header is the only difference between the two runs.
  if (stream) headers.push_back("Accept: application/json, text/event-stream");
  for (const auto& c : cases) {
    auto reply = core::net::testing::call(Protocol::http1, server.port(),
                                          {.method = "POST", .path = "/mcp/", .headers = headers, .body = c.body});
    EXPECT_EQ(reply.status, c.status) << c.what;
    // Holds for every case, initialize included: the server hands out no session for the client to
    // send back.
    EXPECT_EQ(reply.headers.count("mcp-session-id"), 0u) << c.what;
    // A 202 has no body and so no stream, even when the client accepts one.
    const Json got = replies_of(reply, stream && c.status != 202);
    if (c.status == 400 && c.replies.empty()) {  // a parse error: its code, and no id to answer
      // Fatal, because the lines below index the first reply.
      ASSERT_EQ(got.size(), 1u) << c.what << ": " << reply.body;
      EXPECT_EQ(got[0]["error"]["code"], -32700) << c.what;
      EXPECT_TRUE(got[0]["id"].is_null()) << c.what;
      EXPECT_TRUE(got[0]["error"]["message"].get<std::string>().starts_with("Parse error: ")) << c.what;
    } else {
      // Null and an empty array are not equal, so a row without replies is compared as an empty
      // array.
      EXPECT_EQ(got, c.replies.is_null() ? Json::array() : c.replies) << c.what;
    }
    // The raw body is checked too, since a body of "[]" would also have come out as no replies.
    if (c.status == 202) {
      EXPECT_EQ(reply.body, "") << c.what;
    }
  }
}

// Bool() runs the suite with false and with true; the function gives each run a readable name.
INSTANTIATE_TEST_SUITE_P(Bodies, McpOverHttp, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "EventStream" : "Json"; });

TEST(McpOverHttp2, AnswersOnHttp2Too) {
  TinyServer server;
  // This call also leaves out the slash at the end of the path and accepts nothing but an event
  // stream.
  auto reply = core::net::testing::call(
      Protocol::http2, server.port(),
      {.method = "POST", .path = "/mcp", .headers = {kBearer, "Accept: text/event-stream"}, .body = call(1, "shout", R"({"text":"x"})")});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(replies_of(reply, true), Json::array({result(1, text("X"))}));
}

// The SDK's client: initialize, the initialized notification, its GET for
// a stream (405), then list and calls, all without a session.
TEST(McpSdkClient, ListsAndCallsTheTools) {
  TinyServer server;
  // The steps go to the script as JSON on its standard input, and results[i] below belongs to step
  // i. They are a listing, a call that works, a call lacking its text and a call of an unknown
  // tool.
  const Json steps = Json::array({{{"op", "list"}},
                                  {{"op", "call"}, {"name", "shout"}, {"arguments", {{"text", "sdk"}}}},
                                  {{"op", "call"}, {"name", "shout"}, {"arguments", Json::object()}},
                                  {{"op", "call"}, {"name", "missing"}, {"arguments", Json::object()}}});
  const std::string url = "https://localhost:" + std::to_string(server.port()) + "/mcp/";
  // NODE_EXTRA_CA_CERTS makes node accept the server's certificate. The variables go through
  // env(1), so the test's own environment stays as it is.
  auto run = core::testing::run_command(
      {"env", "MCP_TOKEN=" + kToken, "NODE_EXTRA_CA_CERTS=" + server.identity().cert_file.string(), "node",
       std::string(MCP_CLIENT_DIR) + "/http.mjs", url},
      core::json::compact(steps), core::testing::Stderr::merge);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  // Standard error is merged into the output, so a stray warning would make it unparsable; the
  // next check then shows the whole text.
  const Json session = core::json::try_parse(run.out).value_or(Json());
  ASSERT_TRUE(session.is_object()) << run.out;
  EXPECT_EQ(session["server"]["info"], (Json{{"name", "tiny"}, {"version", "1.2.3"}}));
  EXPECT_EQ(session["server"]["instructions"], "Use echo.");
  EXPECT_TRUE(session["sessionId"].is_null());
  const Json& results = session["results"];
  // Fatal, so the fixed indexes below stay within the array.
  ASSERT_EQ(results.size(), 4u) << session;
  EXPECT_EQ(results[0].size(), 2u);
  EXPECT_EQ(results[0][1]["name"], "shout");
  EXPECT_EQ(results[1], text("SDK"));
  EXPECT_EQ(results[2], text("text is required", true));
  // The missing text came back above as a result marked as an error; the unknown tool comes back
  // as a protocol error with its code.
  EXPECT_EQ(results[3]["error"]["code"], -32602) << results[3];
}

}  // namespace
}  // namespace core::companion::testing
