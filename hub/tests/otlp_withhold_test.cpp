// The vault's answers in an agent's OTLP export, shaped as Claude Code sends
// them (raw Messages bodies as log events, detailed tracing's tool and model
// request spans), decoded as the intake decodes them and withheld before
// they are stored; every other attribute stays as it came.

#include "hub/server/otlp_withhold.hpp"

#include <gtest/gtest.h>

#include "core/base/clock.hpp"
#include "core/base/vault_replies.hpp"
#include "hub/server/otlp.hpp"

namespace pellmoor::server::otlp {
namespace {

using core::json::Json;
using core::json::OrderedJson;

constexpr const char* kSecret = "ghp_SECRET";
// A std::string, so that it can be joined to headers with + and assigned into Json. Cases that
// expect values replaced inside raw JSON spell the marker out by hand, so they don't follow a
// change made here.
const std::string kMarker(core::vault_replies::kWithheld);

// Turns a flat object into OTLP's attribute list: {"model":"m"} becomes
// [{"key":"model","value":{"stringValue":"m"}}]. Values are wrapped as stringValue whatever their
// type, so callers must pass strings, as body_event does for the length.
Json string_attributes(const Json& attributes) {
  Json list = Json::array();
  for (const auto& [key, value] : attributes.items()) list.push_back({{"key", key}, {"value", {{"stringValue", value}}}});
  return list;
}

// One export request of the agent: a log record or a span per attribute set.
std::vector<HookEvent> exported(bool spans, const std::vector<Json>& items) {
  // A clock set by hand keeps decoding independent of the real time.
  core::ManualClock clock(1);
  Json records = Json::array();
  for (const auto& attributes : items)
    records.push_back(spans ? Json{{"name", "claude_code.span"}, {"attributes", string_attributes(attributes)}}
                            : Json{{"body", {{"stringValue", "claude_code.event"}}},
                                   {"attributes", string_attributes(attributes)}});
  // The brace count matters: a list of pairs that start with a string becomes an object, other
  // lists become arrays. The extra braces make resourceSpans and scopeSpans arrays of one object;
  // without them the body would not have the OTLP shape.
  const Json body = spans ? Json{{"resourceSpans", {{{"scopeSpans", {{{"spans", records}}}}}}}}
                          : Json{{"resourceLogs", {{{"scopeLogs", {{{"logRecords", records}}}}}}}};
  auto rows = spans ? trace_rows_from_body(body.dump(), Encoding::json, clock)
                    : log_rows_from_body(body.dump(), Encoding::json, clock);
  // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed
  // decode the caller gets an empty vector, which its own row count check then reports.
  EXPECT_TRUE(rows) << rows.error().message();
  return rows ? std::move(*rows) : std::vector<HookEvent>{};
}

// A request of the conversation in which the model called the vault and
// Bash, with both results, members in the agent's order.
OrderedJson request_body(const std::string& vault_tool) {
  // Parsed as OrderedJson so that compact() writes the members in the order given here, which lets
  // the tests compare stored bodies as text. The last message puts tool_use_id before type, so a
  // result has to be recognised whatever the order of its members.
  return OrderedJson::parse(R"({"model":"m","messages":[
      {"role":"user","content":[{"type":"text","text":"read the token"}]},
      {"role":"assistant","content":[
        {"type":"tool_use","id":"toolu_v","name":")" + vault_tool + R"(","input":{"name":"github"}},
        {"type":"tool_use","id":"toolu_b","name":"Bash","input":{"command":"ls"}}]},
      {"role":"user","content":[
        {"tool_use_id":"toolu_v","type":"tool_result","content":[{"type":"text","text":"{\"value\": \"ghp_SECRET\"}"}]},
        {"tool_use_id":"toolu_b","type":"tool_result","content":"a.txt"}]}],
    "tools":[{"name":"mcp__lockmere__get_secret"}],"stream":true})");
}

std::string withheld_request_body(const std::string& vault_tool) {
  OrderedJson body = request_body(vault_tool);
  // messages[2] holds the tool results, and its content[0] is the one for toolu_v. Its whole
  // content array gives way to a plain string, while the block's id and type, and Bash's result
  // beside it, stay.
  body["messages"][2]["content"][0]["content"] = kMarker;
  return core::json::compact(body);
}

// A body whose tool_use block writes `fields` through `tool`, members in the agent's order.
std::string written_body(const std::string& tool, const std::string& fields) {
  // `fields` is spliced in as raw text, so it must itself be valid JSON. It sits between name and
  // kind so that a comparison also shows that its neighbours and their order survive.
  return R"({"id":"msg","content":[{"type":"text","text":"saving"},{"type":"tool_use","id":"toolu_w","name":")" + tool +
         R"(","input":{"name":"openai","fields":)" + fields + R"(,"kind":"ApiKey"}}]})";
}

// The event name decides whether the body is examined at all. body_length is the size before
// withholding and is expected to stay so, even when the stored body ends up shorter or longer.
Json body_event(const char* event, const std::string& body) {
  return {{"event.name", event}, {"body", body}, {"body_length", std::to_string(body.size())}, {"model", "m"},
          {"session.id", "s"}};
}

TEST(OtlpWithhold, RawMessagesBodiesLoseTheVaultsToolResults) {
  // The first 300 characters hold both tool calls and end just as the message with the results
  // opens. No secret is in the cut text, yet it is expected to be withheld whole: it no longer
  // parses, and it names a tool that returns values.
  const std::string cut = core::json::compact(request_body("mcp__lockmere__get_secret")).substr(0, 300);
  // Just as unparseable as the cut above, but the vault tool it names returns no values, so the
  // text must come through unchanged.
  const std::string cut_value_free =
      R"({"model":"m","messages":[{"role":"assistant","content":[{"type":"tool_use","name":"mcp__lockmere__list_secrets")";
  const std::string response =
      R"({"id":"msg","content":[{"type":"tool_use","id":"toolu_v","name":"mcp__lockmere__get_secret","input":{}}]})";
  const std::string written = written_body("mcp__lockmere__add_secret", R"({"k":"sk-1"})");
  // Dropping ten characters ends the text inside "ApiKey". The fields object is still complete,
  // but the document does not parse, so its values can't be replaced one by one and the whole body
  // becomes the marker.
  const std::string cut_written = written.substr(0, written.size() - 10);
  struct Case {
    const char* what;
    Json attributes;
    std::string body;  // what the stored body becomes
  } const cases[] = {
      {"a request: the vault's result, Bash's kept",
       body_event("api_request_body", core::json::compact(request_body("mcp__lockmere__get_secret"))),
       withheld_request_body("mcp__lockmere__get_secret")},
      {"a server entered by hand as Lockmere",
       body_event("api_request_body", core::json::compact(request_body("mcp__Lockmere__get_secret"))),
       withheld_request_body("mcp__Lockmere__get_secret")},
      {"a request of a value-free vault tool",
       body_event("api_request_body", core::json::compact(request_body("mcp__lockmere__vault_status"))),
       core::json::compact(request_body("mcp__lockmere__vault_status"))},
      {"a body cut short that names the vault's tool", body_event("api_request_body", cut), kMarker},
      {"a body cut short that names only a value-free one", body_event("api_request_body", cut_value_free),
       cut_value_free},
      {"a response: the call, no result", body_event("api_response_body", response), response},
      {"a request that writes a secret: its values, the rest kept",
       body_event("api_request_body", written_body("mcp__lockmere__add_secret", R"({"k":"sk-1","url":"u"})")),
       written_body("mcp__lockmere__add_secret", R"({"k":"[vault reply withheld]","url":"[vault reply withheld]"})")},
      {"a response that updates a secret",
       body_event("api_response_body", written_body("mcp__Lockmere__update_secret", R"({"token":"ghp_2"})")),
       written_body("mcp__Lockmere__update_secret", R"({"token":"[vault reply withheld]"})")},
      {"a body cut short that names a writing tool", body_event("api_request_body", cut_written), kMarker},
      {"another event's body is not read", {{"event.name", "user_prompt"}, {"body", cut}}, cut},
      {"blocks of other shapes are passed over",
       body_event("api_request_body", R"({"messages":[{"content":[{"type":5},[1],{"type":"tool_result","tool_use_id":7}]},3],"content":"x"})"),
       R"({"messages":[{"content":[{"type":5},[1],{"type":"tool_result","tool_use_id":7}]},3],"content":"x"})"},
  };
  for (const auto& c : cases) {
    // A new memory for each case, since several bodies reuse the id toolu_v and a call remembered
    // from one case must not affect the next.
    VaultCalls calls;
    auto rows = exported(false, {c.attributes});
    // Guards the rows[0] below; a failure here ends the test, so the later cases are not run.
    ASSERT_EQ(rows.size(), 1u);
    withhold_vault_replies(rows, calls);
    // The whole payload is compared, so a change to any attribute other than the body fails too.
    // The severity is what the decoder adds for a record that was sent without one.
    Json want = c.attributes;
    want["body"] = c.body;
    want["severity"] = "UNSPECIFIED";
    EXPECT_EQ(rows[0].payload, want) << c.what;
  }
}

// Detailed tracing: the tool's span names its call and carries its answer;
// the next model request's span names the call by its id only, and may come
// in a later export.
TEST(OtlpWithhold, SpansOfTheVaultsCallAndOfTheNextModelRequest) {
  const std::string vault_result = std::string("[{\"type\":\"text\",\"text\":\"") + kSecret + "\"}]";
  const Json tool_span = {{"span.type", "tool"},
                          {"tool_name", "mcp__lockmere__get_secret"},
                          {"tool_use_id", "toolu_v"},
                          {"tool_input", "[TOOL INPUT: mcp__lockmere__get_secret]\n{\"name\":\"github\"}"},
                          {"new_context", "[TOOL RESULT: mcp__lockmere__get_secret]\n" + vault_result}};
  const Json bash_span = {{"span.type", "tool"},
                          {"tool_name", "Bash"},
                          {"tool_use_id", "toolu_b"},
                          {"new_context", "[TOOL RESULT: Bash]\na.txt"}};
  // The answer comes without the "[TOOL RESULT: ...]" line, so there is no header to keep and the
  // whole context is expected to become the marker.
  const Json odd_span = {{"span.type", "tool"}, {"tool_name", "mcp__lockmere__get_secret"},
                         {"tool_use_id", "toolu_w"}, {"new_context", vault_result}};
  // Sections are divided by "\n\n---\n\n", and result headers carry call ids where a tool's span
  // has the tool name. Two of the results are the vault's, toolu_v and toolu_l, with Bash's
  // between them, so replacing one must stop at its own section.
  const std::string request_context = "[TOOL RESULT: toolu_v]\n" + vault_result +
                                      "\n\n---\n\n[TOOL RESULT: toolu_b]\na.txt\n\n---\n\n[TOOL RESULT: toolu_l]\n" +
                                      vault_result + "\n\n---\n\n[USER]\nthanks";
  const Json request_span = {{"span.type", "llm_request"}, {"new_context", request_context}, {"model", "m"}};
  // A call the logs named (tool details on), its answer in a request's span.
  const Json decision = {{"event.name", "tool_decision"},
                         {"tool_name", "mcp_tool"},
                         {"tool_use_id", "toolu_l"},
                         {"tool_parameters", R"({"mcp_server_name":"Lockmere","mcp_tool_name":"get_secret"})"}};

  // One memory serves the three exports that follow. Their order matters: the tool's span and the
  // log must be processed before the model request that refers to their ids.
  VaultCalls calls;
  auto first = exported(true, {bash_span, tool_span, odd_span});
  withhold_vault_replies(first, calls);
  ASSERT_EQ(first.size(), 3u);
  Json want_bash = bash_span, want_tool = tool_span, want_odd = odd_span;
  want_tool["new_context"] = "[TOOL RESULT: mcp__lockmere__get_secret]\n" + kMarker;
  want_odd["new_context"] = kMarker;
  // The decoder adds the span's name to the payload, so it is expected on each of the three.
  for (Json* want : {&want_bash, &want_tool, &want_odd}) (*want)["span_name"] = "claude_code.span";
  EXPECT_EQ(first[0].payload, want_bash);
  EXPECT_EQ(first[1].payload, want_tool);
  EXPECT_EQ(first[2].payload, want_odd);

  // Passed through for its effect on `calls` alone: it makes toolu_l known. Its tool_name is just
  // "mcp_tool"; the server and the tool have to be read from the JSON text in tool_parameters.
  auto logs = exported(false, {decision});
  withhold_vault_replies(logs, calls);
  auto later = exported(true, {request_span});
  withhold_vault_replies(later, calls);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].payload["new_context"], "[TOOL RESULT: toolu_v]\n" + kMarker +
                                                 "\n\n---\n\n[TOOL RESULT: toolu_b]\na.txt\n\n---\n\n[TOOL RESULT: "
                                                 "toolu_l]\n" + kMarker + "\n\n---\n\n[USER]\nthanks");
  EXPECT_EQ(later[0].payload["model"], "m");

  // An intake that never saw the call keeps the request's context as it came.
  VaultCalls fresh;
  // The same span with an empty memory shows that the replacements above came from remembered ids,
  // not from how the context looks.
  auto unknown = exported(true, {request_span});
  withhold_vault_replies(unknown, fresh);
  EXPECT_EQ(unknown[0].payload["new_context"], request_context);
}

// Detailed tracing: a writing call's span carries the values it hands the vault.
TEST(OtlpWithhold, AWritingCallsSpanLosesTheValuesItWrites) {
  // The newline belongs to the header: what follows it is the input's JSON, and an input that
  // cannot be parsed is replaced from that point on.
  const std::string header = "[TOOL INPUT: mcp__lockmere__add_secret]\n";
  const struct {
    const char* what;
    std::string tool, input, becomes;
  } cases[] = {
      {"its input after the header", "mcp__lockmere__add_secret",
       header + R"({"name":"openai","fields":{"key":"sk-1","org":"o"},"kind":"ApiKey"})",
       header + R"({"name":"openai","fields":{"key":"[vault reply withheld]","org":"[vault reply withheld]"},)"
                R"("kind":"ApiKey"})"},
      {"an input without the header", "mcp__Lockmere__update_secret", R"({"name":"gh","fields":{"token":"ghp_2"}})",
       R"({"name":"gh","fields":{"token":"[vault reply withheld]"}})"},
      {"an input cut short", "mcp__lockmere__add_secret", header + R"({"name":"openai","fields":{"key":"sk-)",
       header + kMarker},
      {"an input with nothing to write", "mcp__lockmere__update_secret", header + R"({"name":"gh","icon":"k"})",
       header + R"({"name":"gh","icon":"k"})"},
      {"another tool's fields", "mcp__other__add_secret", R"({"fields":{"k":"v"}})", R"({"fields":{"k":"v"}})"},
  };
  for (const auto& c : cases) {
    VaultCalls calls;
    // The reply holds just an id and is expected unchanged in each case: for a writing tool the
    // secret lies in the input, not in the answer.
    const Json span = {{"span.type", "tool"}, {"tool_name", c.tool}, {"tool_use_id", "toolu_w"},
                       {"tool_input", c.input}, {"new_context", "[TOOL RESULT: " + c.tool + "]\n{\"id\": \"1\"}"}};
    auto rows = exported(true, {span});
    ASSERT_EQ(rows.size(), 1u);
    withhold_vault_replies(rows, calls);
    Json want = span;
    want["tool_input"] = c.becomes;
    want["span_name"] = "claude_code.span";
    EXPECT_EQ(rows[0].payload, want) << c.what;
  }
}

TEST(OtlpWithhold, TheMemoryOfCallsKeepsTheLatest) {
  // Room for two ids. After a and b the memory is full; the second a is already there and does not
  // renew its age, so c pushes out a and leaves b and c. If repeats counted as new, b would be the
  // one to go.
  VaultCalls calls(2);
  for (const char* id : {"a", "b", "a", "c"}) calls.remember(id);
  EXPECT_FALSE(calls.contains("a"));
  EXPECT_TRUE(calls.contains("b"));
  EXPECT_TRUE(calls.contains("c"));
}

}  // namespace
}  // namespace pellmoor::server::otlp
