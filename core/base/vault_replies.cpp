/*
 * Replaces values that pass between an agent and the vault with a marker, in the JSON that reports
 * the agent's tool calls. The input is treated as a call itself and, where it has a `tool_calls`
 * list, as a batch whose entries get the same treatment. Whether an answer or a written field is
 * hidden depends on the tool's name alone, through the prefix and two lists of tools. The same
 * constants feed a search over raw text, a shell pattern and a Python version of the rule, whose
 * logic is written out separately and has to change together with the C++.
 */
#include "core/base/vault_replies.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace core::vault_replies {

namespace {

// Changes A to Z only and ignores the locale, so the bytes of other characters pass through as
// they are.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is lowered, so the prefix must already be in lower case. The length check comes
// first to keep std::equal inside `text`.
bool starts_with_ascii_nocase(std::string_view text, std::string_view lower_prefix) {
  return text.size() >= lower_prefix.size() &&
         std::equal(lower_prefix.begin(), lower_prefix.end(), text.begin(),
                    [](char p, char c) { return ascii_lower(c) == p; });
}

// The vault's own name of the agent's tool: what follows the prefix.
std::optional<std::string_view> vault_tool(std::string_view tool_name) {
  // "mcp__Lockmere__get_secret" yields "get_secret". What follows the prefix keeps its case, and
  // `listed` compares it exactly.
  if (!starts_with_ascii_nocase(tool_name, kToolPrefix)) return std::nullopt;
  return tool_name.substr(kToolPrefix.size());
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& tools, std::string_view tool) {
  return std::find(tools.begin(), tools.end(), tool) != tools.end();
}

// A template so that both JSON types accepted below share one rule. It returns true only if
// something was replaced.
template <class J>
bool withhold_fields(std::string_view tool_name, J& tool_input) {
  if (!tool_input.is_object() || !writes_vault_value(tool_name)) return false;
  auto fields = tool_input.find("fields");
  if (fields == tool_input.end() || fields->is_null()) return false;
  // Fields given as a text or a list are replaced as a whole, since there are no named values to
  // replace one by one.
  if (!fields->is_object()) {
    *fields = kWithheld;
    return true;
  }
  // The keys stay readable and only the values go. An empty object has nothing to hide and counts
  // as unchanged.
  for (auto& value : *fields) value = kWithheld;
  return !fields->empty();
}

// One reported call: an object with `tool_name`, `tool_input` and, once
// answered, `tool_response`.
bool withhold_call(core::json::Json& call) {
  if (!call.is_object()) return false;
  auto name = core::json::string_member(call, "tool_name");
  if (!name) return false;
  bool withheld = false;
  // Tests for the member and not its content, so a null answer is replaced too. Without the test,
  // the assignment would add an answer to a call that has none yet.
  if (call.contains("tool_response") && answers_with_vault_value(*name)) {
    call["tool_response"] = kWithheld;
    withheld = true;
  }
  // The call stands left of `||` so that it runs even when the answer was already withheld; the
  // other way round, the written values would stay.
  if (auto input = call.find("tool_input"); input != call.end()) withheld = withhold_fields(*name, *input) || withheld;
  return withheld;
}

}  // namespace

// Unknown vault tools count as carrying a value: one added later is withheld until it is put on
// the value-free list.
bool answers_with_vault_value(std::string_view tool_name) {
  auto tool = vault_tool(tool_name);
  return tool && !listed(kValueFreeTools, *tool);
}

// Here the list works the other way: a tool counts only if it is named as a writing one.
bool writes_vault_value(std::string_view tool_name) {
  auto tool = vault_tool(tool_name);
  return tool && listed(kWritingTools, *tool);
}

bool withhold_written_values(std::string_view tool_name, core::json::Json& tool_input) {
  return withhold_fields(tool_name, tool_input);
}

bool withhold_written_values(std::string_view tool_name, core::json::OrderedJson& tool_input) {
  return withhold_fields(tool_name, tool_input);
}

// Looks at each place where the prefix occurs and is satisfied by the first tool that may carry a
// value. Meant for text that may be cut off or not be JSON at all.
bool names_vault_tool(std::string_view text) {
  std::string lower(text);
  // Lowering keeps the length, so positions found in the copy also hold in `text`.
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
  // The search goes on after a value-free name, because a later one in the same text may still
  // carry a value.
  for (auto at = lower.find(kToolPrefix); at != std::string::npos; at = lower.find(kToolPrefix, at + 1)) {
    auto end = at + kToolPrefix.size();
    // The name ends at the first other character, such as a quote or comma. If the text stops
    // right after the prefix, the tool's name is empty, is on no list and so counts as carrying a
    // value.
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                                 text[end] == '-'))
      ++end;
    const auto name = text.substr(at, end - at);
    // Both questions are needed: update_secret has a value-free answer but is handed values to
    // write.
    if (answers_with_vault_value(name) || writes_vault_value(name)) return true;
  }
  return false;
}

bool withhold(core::json::Json& hook_input) {
  bool withheld = withhold_call(hook_input);
  // Only an object can have `tool_calls`; other documents leave here unchanged.
  if (!hook_input.is_object()) return withheld;
  auto calls = hook_input.find("tool_calls");
  if (calls == hook_input.end() || !calls->is_array()) return withheld;
  // Again the call comes first, so that each entry is handled after one has been withheld.
  for (auto& call : *calls) withheld = withhold_call(call) || withheld;
  return withheld;
}

// Each letter becomes a bracket with both cases, so "mcp__" turns into "[mM][cC][pP]__", and the
// stars let it match anywhere. It looks at the prefix alone and therefore also matches tools that
// are free of values.
std::string shell_pattern() {
  std::string pattern = "*";
  for (char c : kToolPrefix)
    pattern += c >= 'a' && c <= 'z' ? std::string{'[', c, static_cast<char>(c - 'a' + 'A'), ']'} : std::string(1, c);
  return pattern + "*";
}

std::string python_function() {
  // The comma after each name matters for a list of one: ("a", ) is a tuple, while ("a") is a
  // plain string, in which `in` would look for parts of the text. Names go in without escaping, so
  // they must not hold quotes or backslashes.
  auto tuple = [](const auto& tools) {
    std::string names;
    for (auto tool : tools) names += "\"" + std::string(tool) + "\", ";
    return "(" + names + ")";
  };
  const std::string marker = "\"" + std::string(kWithheld) + "\"";
  // Definitions only, with no imports, so a script can put its own code after them.
  // withhold_vault_reply is the counterpart of withhold: it edits the hook in place and returns
  // whether anything was replaced.
  return "# What the vault hands an agent stays in the agent's conversation: the\n"
         "# answer of a vault tool that may carry a value is replaced by a marker,\n"
         "# and so is each value an agent hands the vault to write.\n"
         "VAULT_TOOL_PREFIX = \"" + std::string(kToolPrefix) + "\"\n"
         "VALUE_FREE_VAULT_TOOLS = " + tuple(kValueFreeTools) + "\n"
         "WRITING_VAULT_TOOLS = " + tuple(kWritingTools) + "\n"
         "VAULT_MARKER = " + marker + "\n"
         "\n"
         "\n"
         "def vault_tool(name):\n"
         "    # The prefix compared without regard to ASCII case: a server entered by\n"
         "    # hand as \"Lockmere\" is the same server.\n"
         "    n = len(VAULT_TOOL_PREFIX)\n"
         "    if (isinstance(name, str) and len(name) >= n\n"
         "            and all(c in (p, p.upper()) for c, p in zip(name, VAULT_TOOL_PREFIX))):\n"
         "        return name[n:]\n"
         "    return None\n"
         "\n"
         "\n"
         "def answers_with_vault_value(name):\n"
         "    tool = vault_tool(name)\n"
         "    return tool is not None and tool not in VALUE_FREE_VAULT_TOOLS\n"
         "\n"
         "\n"
         "def withhold_written_values(name, tool_input):\n"
         "    if vault_tool(name) not in WRITING_VAULT_TOOLS or not isinstance(tool_input, dict):\n"
         "        return False\n"
         "    fields = tool_input.get(\"fields\")\n"
         "    if fields is None:\n"
         "        return False\n"
         "    if not isinstance(fields, dict):\n"
         "        tool_input[\"fields\"] = VAULT_MARKER\n"
         "        return True\n"
         "    for key in fields:\n"
         "        fields[key] = VAULT_MARKER\n"
         "    return bool(fields)\n"
         "\n"
         "\n"
         "def withhold_vault_call(call):\n"
         "    if not isinstance(call, dict) or not isinstance(call.get(\"tool_name\"), str):\n"
         "        return False\n"
         "    name = call[\"tool_name\"]\n"
         "    withheld = False\n"
         "    if \"tool_response\" in call and answers_with_vault_value(name):\n"
         "        call[\"tool_response\"] = VAULT_MARKER\n"
         "        withheld = True\n"
         "    return withhold_written_values(name, call.get(\"tool_input\")) or withheld\n"
         "\n"
         "\n"
         "def withhold_vault_reply(hook):\n"
         "    withheld = withhold_vault_call(hook)\n"
         "    calls = hook.get(\"tool_calls\") if isinstance(hook, dict) else None\n"
         "    if isinstance(calls, list):\n"
         "        for call in calls:\n"
         "            withheld = withhold_vault_call(call) or withheld\n"
         "    return withheld\n";
}

}  // namespace core::vault_replies
