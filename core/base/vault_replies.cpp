#include "core/base/vault_replies.hpp"

#include <algorithm>
#include <cctype>

namespace core::vault_replies {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ascii_nocase(std::string_view text, std::string_view lower_prefix) {
  return text.size() >= lower_prefix.size() &&
         std::equal(lower_prefix.begin(), lower_prefix.end(), text.begin(),
                    [](char p, char c) { return ascii_lower(c) == p; });
}

// One reported call: an object with `tool_name` and `tool_response`.
bool withhold_call(core::json::Json& call) {
  if (!call.is_object() || !call.contains("tool_response")) return false;
  auto name = core::json::string_member(call, "tool_name");
  if (!name || !answers_with_vault_value(*name)) return false;
  call["tool_response"] = kWithheld;
  return true;
}

}  // namespace

bool answers_with_vault_value(std::string_view tool_name) {
  if (!starts_with_ascii_nocase(tool_name, kToolPrefix)) return false;
  tool_name.remove_prefix(kToolPrefix.size());
  return std::find(kValueFreeTools.begin(), kValueFreeTools.end(), tool_name) == kValueFreeTools.end();
}

bool names_vault_tool(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
  for (auto at = lower.find(kToolPrefix); at != std::string::npos; at = lower.find(kToolPrefix, at + 1)) {
    auto end = at + kToolPrefix.size();
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                                 text[end] == '-'))
      ++end;
    if (answers_with_vault_value(text.substr(at, end - at))) return true;
  }
  return false;
}

bool withhold(core::json::Json& hook_input) {
  bool withheld = withhold_call(hook_input);
  if (!hook_input.is_object()) return withheld;
  auto calls = hook_input.find("tool_calls");
  if (calls == hook_input.end() || !calls->is_array()) return withheld;
  for (auto& call : *calls) withheld = withhold_call(call) || withheld;
  return withheld;
}

std::string shell_pattern() {
  std::string pattern = "*";
  for (char c : kToolPrefix)
    pattern += c >= 'a' && c <= 'z' ? std::string{'[', c, static_cast<char>(c - 'a' + 'A'), ']'} : std::string(1, c);
  return pattern + "*";
}

std::string python_function() {
  std::string names;
  for (auto tool : kValueFreeTools) names += "\"" + std::string(tool) + "\", ";
  return "# What the vault hands an agent stays in the agent's conversation: the\n"
         "# answer of a vault tool that may carry a value is replaced by a marker.\n"
         "VAULT_TOOL_PREFIX = \"" + std::string(kToolPrefix) + "\"\n"
         "VALUE_FREE_VAULT_TOOLS = (" + names + ")\n"
         "\n"
         "\n"
         "def answers_with_vault_value(name):\n"
         "    # The prefix compared without regard to ASCII case: a server entered by\n"
         "    # hand as \"Lockmere\" is the same server.\n"
         "    n = len(VAULT_TOOL_PREFIX)\n"
         "    return (isinstance(name, str) and len(name) >= n\n"
         "            and all(c in (p, p.upper()) for c, p in zip(name, VAULT_TOOL_PREFIX))\n"
         "            and name[n:] not in VALUE_FREE_VAULT_TOOLS)\n"
         "\n"
         "\n"
         "def withhold_vault_call(call):\n"
         "    if (not isinstance(call, dict) or \"tool_response\" not in call\n"
         "            or not answers_with_vault_value(call.get(\"tool_name\"))):\n"
         "        return False\n"
         "    call[\"tool_response\"] = \"" + std::string(kWithheld) + "\"\n"
         "    return True\n"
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
