#include "core/base/vault_replies.hpp"

#include <algorithm>

namespace core::vault_replies {

bool answers_with_vault_value(std::string_view tool_name) {
  if (!tool_name.starts_with(kToolPrefix)) return false;
  tool_name.remove_prefix(kToolPrefix.size());
  return std::find(kValueFreeTools.begin(), kValueFreeTools.end(), tool_name) == kValueFreeTools.end();
}

bool withhold(core::json::Json& hook_input) {
  if (!hook_input.is_object() || !hook_input.contains("tool_response")) return false;
  auto name = core::json::string_member(hook_input, "tool_name");
  if (!name || !answers_with_vault_value(*name)) return false;
  hook_input["tool_response"] = kWithheld;
  return true;
}

std::string python_function() {
  std::string names;
  for (auto tool : kValueFreeTools) names += "\"" + std::string(kToolPrefix) + std::string(tool) + "\", ";
  return "# What the vault hands an agent stays in the agent's conversation: the\n"
         "# answer of a vault tool that may carry a value is replaced by a marker.\n"
         "VAULT_TOOL_PREFIX = \"" + std::string(kToolPrefix) + "\"\n"
         "VALUE_FREE_VAULT_TOOLS = (" + names + ")\n"
         "\n"
         "\n"
         "def withhold_vault_reply(hook):\n"
         "    name = hook.get(\"tool_name\")\n"
         "    if (not isinstance(name, str) or not name.startswith(VAULT_TOOL_PREFIX)\n"
         "            or name in VALUE_FREE_VAULT_TOOLS or \"tool_response\" not in hook):\n"
         "        return False\n"
         "    hook[\"tool_response\"] = \"" + std::string(kWithheld) + "\"\n"
         "    return True\n";
}

}  // namespace core::vault_replies
