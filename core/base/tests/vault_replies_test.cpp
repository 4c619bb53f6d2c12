/*
 * Runs one table of hook inputs through the C++ rule and through the Python text generated from
 * it, and expects the same verdict and the same edited document from both. Each case is parsed
 * afresh, edited in place and compared as a whole, so a change to a member that should have stayed
 * also fails. A separate test covers the search for vault tool names in raw text. A new case in
 * the table is picked up by both rules without further code.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/base/json.hpp"
#include "core/base/vault_replies.hpp"
#include "core/testing/command.hpp"

namespace core::vault_replies {
namespace {

using core::json::Json;

// `withheld` is also the expected return value, so a case with `becomes` still sets it to true.
// Input and expectation are JSON texts, compared after parsing, which leaves their line breaks and
// indentation without effect.
struct Case {
  const char* name;
  const char* input;
  bool withheld;  // its tool_response becomes the marker; otherwise it stays as it came
  const char* becomes = nullptr;  // what it becomes instead: a batch of calls, a write of values
};

// Hook inputs as Claude Code gives them, of each shape its tool answers take.
const Case kCases[] = {
    {"get_secret, an MCP answer's content list",
     R"({"session_id":"s","hook_event_name":"PostToolUse","tool_name":"mcp__lockmere__get_secret",
         "tool_input":{"name":"github","field":"token"},
         "tool_response":[{"type":"text","text":"{\n  \"value\": \"ghp_1\"\n}"}],"tool_use_id":"t1"})",
     true},
    {"get_secret, a plain text answer", R"({"tool_name":"mcp__lockmere__get_secret","tool_response":"ghp_1"})", true},
    {"get_secret, an object answer",
     R"({"tool_name":"mcp__lockmere__get_secret","tool_response":{"fields":{"token":"ghp_1"}}})", true},
    {"get_secret, an empty answer", R"({"tool_name":"mcp__lockmere__get_secret","tool_response":null})", true},
    {"a vault tool this list does not know", R"({"tool_name":"mcp__lockmere__export_all","tool_response":"x"})", true},
    {"vault_status", R"({"tool_name":"mcp__lockmere__vault_status","tool_response":"{\"locked\": false}"})", false},
    {"list_secrets", R"({"tool_name":"mcp__lockmere__list_secrets","tool_response":"[]"})", false},
    {"add_secret's answer", R"({"tool_name":"mcp__lockmere__add_secret","tool_response":"{\"id\": \"1\"}"})", false},
    {"update_secret's answer",
     R"({"tool_name":"mcp__lockmere__update_secret","tool_response":"{\"updated\": \"a\"}"})", false},
    {"add_secret about to run: the values it writes",
     R"({"hook_event_name":"PreToolUse","tool_name":"mcp__lockmere__add_secret",
         "tool_input":{"name":"openai","kind":"ApiKey","fields":{"key":"sk-1","service":"openai"},"notes":"n"}})",
     true,
     R"({"hook_event_name":"PreToolUse","tool_name":"mcp__lockmere__add_secret",
         "tool_input":{"name":"openai","kind":"ApiKey","fields":{"key":"[vault reply withheld]",
         "service":"[vault reply withheld]"},"notes":"n"}})"},
    {"update_secret answered: the values it wrote, its answer kept",
     R"({"hook_event_name":"PostToolUse","tool_name":"mcp__Lockmere__update_secret",
         "tool_input":{"name":"gh","fields":{"token":"ghp_2"},"icon":"k"},"tool_response":"{\"updated\": \"gh\"}"})",
     true,
     R"({"hook_event_name":"PostToolUse","tool_name":"mcp__Lockmere__update_secret",
         "tool_input":{"name":"gh","fields":{"token":"[vault reply withheld]"},"icon":"k"},
         "tool_response":"{\"updated\": \"gh\"}"})"},
    {"fields given as a text", R"({"tool_name":"mcp__lockmere__add_secret","tool_input":{"fields":"{\"k\":\"v\"}"}})",
     true, R"({"tool_name":"mcp__lockmere__add_secret","tool_input":{"fields":"[vault reply withheld]"}})"},
    {"no fields to write",
     R"({"tool_name":"mcp__lockmere__add_secret","tool_input":{"name":"a","fields":{}}})", false},
    {"fields null", R"({"tool_name":"mcp__lockmere__update_secret","tool_input":{"name":"a","fields":null}})", false},
    {"an input that is not an object", R"({"tool_name":"mcp__lockmere__add_secret","tool_input":"fields"})", false},
    {"another tool's fields",
     R"({"tool_name":"mcp__other__add_secret","tool_input":{"fields":{"k":"v"}},"tool_response":"ok"})", false},
    {"get_secret's input names a field, it holds no value",
     R"({"tool_name":"mcp__lockmere__get_secret","tool_input":{"name":"gh","fields":{"k":"v"}}})", false},
    {"another server's tool of the same name", R"({"tool_name":"mcp__other__get_secret","tool_response":"v"})", false},
    {"a name that only contains the prefix", R"({"tool_name":"x_mcp__lockmere__get_secret","tool_response":"v"})",
     false},
    {"a command that names the vault tool",
     R"({"tool_name":"Bash","tool_input":{"command":"echo mcp__lockmere__get_secret"},"tool_response":"v"})", false},
    {"a call not yet answered", R"({"hook_event_name":"PreToolUse","tool_name":"mcp__lockmere__get_secret"})", false},
    {"a tool name that is not text", R"({"tool_name":["mcp__lockmere__get_secret"],"tool_response":"v"})", false},
    {"an event without a tool", R"({"hook_event_name":"Stop","session_id":"s"})", false},
    {"a server registered by hand as Lockmere", R"({"tool_name":"mcp__Lockmere__get_secret","tool_response":"v"})",
     true},
    {"the prefix in capitals", R"({"tool_name":"MCP__LOCKMERE__get_secret","tool_response":"v"})", true},
    {"vault_status of Lockmere", R"({"tool_name":"mcp__Lockmere__vault_status","tool_response":"{}"})", false},
    {"a batch: the vault's call in it",
     R"({"hook_event_name":"PostToolBatch","tool_calls":[
         {"tool_name":"mcp__lockmere__get_secret","tool_input":{"name":"github"},"tool_use_id":"t1",
          "tool_response":[{"type":"text","text":"ghp_1"}]},
         {"tool_name":"Bash","tool_input":{"command":"ls"},"tool_use_id":"t2","tool_response":"a b"},
         {"tool_name":"mcp__Lockmere__export_all","tool_use_id":"t3","tool_response":"x"},
         {"tool_name":"mcp__lockmere__add_secret","tool_input":{"name":"n","fields":{"k":"v"}},"tool_use_id":"t4",
          "tool_response":"{\"id\": \"1\"}"}]})",
     true,
     R"({"hook_event_name":"PostToolBatch","tool_calls":[
         {"tool_name":"mcp__lockmere__get_secret","tool_input":{"name":"github"},"tool_use_id":"t1",
          "tool_response":"[vault reply withheld]"},
         {"tool_name":"Bash","tool_input":{"command":"ls"},"tool_use_id":"t2","tool_response":"a b"},
         {"tool_name":"mcp__Lockmere__export_all","tool_use_id":"t3","tool_response":"[vault reply withheld]"},
         {"tool_name":"mcp__lockmere__add_secret","tool_input":{"name":"n","fields":{"k":"[vault reply withheld]"}},
          "tool_use_id":"t4","tool_response":"{\"id\": \"1\"}"}]})"},
    {"a batch of value-free calls",
     R"({"hook_event_name":"PostToolBatch","tool_calls":[
         {"tool_name":"mcp__lockmere__list_secrets","tool_response":"[]"},{"tool_name":"Read","tool_response":"v"},
         "mcp__lockmere__get_secret",7,{"tool_name":"mcp__lockmere__get_secret"}]})",
     false},
    {"calls that are not a list",
     R"({"tool_calls":{"tool_name":"mcp__lockmere__get_secret","tool_response":"v"}})", false},
};

// A full expected document takes precedence. Otherwise a withheld case differs from its input in
// `tool_response` alone, and any other case must equal its input. Cases that change written fields
// or calls inside a batch therefore need `becomes`.
Json expected(const Case& c) {
  if (c.becomes) return Json::parse(c.becomes);
  Json want = Json::parse(c.input);
  if (c.withheld) want["tool_response"] = std::string(kWithheld);
  return want;
}

// A vault tool missing from the value-free list, such as export_all, counts as carrying a value,
// and so does a null answer. A call without an answer must not gain a `tool_response`.
TEST(VaultReplies, OnlyAnswersThatMayHoldAVaultValueAreWithheld) {
  for (const auto& c : kCases) {
    // A fresh copy, since withhold edits its argument and the expectation is built from the
    // untouched input.
    Json hook = Json::parse(c.input);
    EXPECT_EQ(withhold(hook), c.withheld) << c.name;
    EXPECT_EQ(hook, expected(c)) << c.name;
  }
  // Documents that are not objects hold no call, even a string that spells out a vault tool's
  // name; they must come back unchanged.
  for (const char* other : {"[1]", "\"mcp__lockmere__get_secret\"", "null"}) {
    Json value = Json::parse(other);
    EXPECT_FALSE(withhold(value)) << other;
    EXPECT_EQ(value, Json::parse(other));
  }
}

// The text need not be valid JSON: the first case breaks off inside a key, where a parser would
// find nothing. update_secret counts because of the values it is given, although its answer holds
// none, whereas list_secrets and vault_status are free of values both ways.
TEST(VaultReplies, ATextNamesAVaultToolThatMayCarryAValue) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"messages":[{"content":[{"type":"tool_use","name":"mcp__lockmere__get_secret","inp)", true},
      {"tools: Bash, mcp__Lockmere__export_all", true},
      {"only mcp__lockmere__list_secrets and mcp__lockmere__vault_status", false},
      {R"({"content":[{"type":"tool_use","name":"mcp__lockmere__update_secret","input":{"fields":{"k":"v)", true},
      {"cut after the prefix: mcp__lockmere__", true},  // it could have been any of them
      {"mcp__other__get_secret", false},
      {"", false},
  };
  for (const auto& [text, named] : cases) EXPECT_EQ(names_vault_tool(text), named) << text;
}

// The hook scripts' Python applies the same rule to the same inputs.
TEST(VaultReplies, ThePythonRuleAgreesCaseByCase) {
  // The generated functions come first, then a loop that reads one hook per line and prints the
  // verdict together with the hook. The hook is turned into text after the call has edited it, so
  // the printed document shows the replacements.
  const std::string program = python_function() + R"(
import json, sys
for line in sys.stdin:
    hook = json.loads(line)
    print(json.dumps([withhold_vault_reply(hook), hook]))
)";
  std::string lines;
  // Several inputs in the table span lines. Compact text puts each on a single line, as the Python
  // loop needs; line breaks inside strings stay escaped.
  for (const auto& c : kCases) lines += core::json::compact(Json::parse(c.input)) + "\n";
  // Standard error is merged into the output so that a Python traceback shows up in the failure
  // message below.
  auto done = core::testing::run_command({"/usr/bin/python3", "-c", program}, lines, core::testing::Stderr::merge);
  // Without a clean exit the lines read below would be missing or not JSON.
  ASSERT_EQ(done.exit_code, 0) << done.out;
  std::istringstream out(done.out);
  for (const auto& c : kCases) {
    std::string line;
    // Answers come in the order of the table, one line each. A missing line ends the test, as the
    // cases after it would have no answers either.
    ASSERT_TRUE(std::getline(out, line)) << c.name;
    // Compared as parsed values, because json.dumps puts spaces after its separators and compact
    // text does not.
    EXPECT_EQ(Json::parse(line), Json::array({c.withheld, expected(c)})) << c.name;
  }
}

}  // namespace
}  // namespace core::vault_replies
