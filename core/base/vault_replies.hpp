#pragma once
// What the vault hands an agent stays in the agent's own conversation. A hook
// input that reports a call of one of the vault's MCP tools carries the
// vault's answer in its `tool_response`; before such an input is sent on or
// stored (the hub's relay and ingest, the memory capture hook and its route)
// that answer is replaced by a marker, and nothing else of the input changes.
//
// The vault's MCP server is registered with the agents as "lockmere", so the
// agent names its tools "mcp__lockmere__<tool>"; a server entered by hand as
// "Lockmere" is the same server, so the prefix is compared without regard to
// ASCII case. A batch hook input (PostToolBatch) reports its calls in a
// `tool_calls` array of objects of the same shape. Of its tools only those
// listed here answer without a value (a lock state, names and kinds, the
// name of a secret written); every other one, get_secret and any tool a
// later server adds, has its answer withheld.

#include <array>
#include <string>
#include <string_view>

#include "core/base/json.hpp"

namespace core::vault_replies {

inline constexpr std::string_view kToolPrefix = "mcp__lockmere__";
inline constexpr std::array<std::string_view, 4> kValueFreeTools = {"vault_status", "list_secrets", "add_secret",
                                                                   "update_secret"};
inline constexpr std::string_view kWithheld = "[vault reply withheld]";

// Whether the agent's tool of this name may answer with a value of the vault.
bool answers_with_vault_value(std::string_view tool_name);

// Whether a text (one that could not be read as JSON, say) names such a
// tool anywhere: the prefix in any ASCII case and the tool's name after it.
bool names_vault_tool(std::string_view text);

// Replaces the `tool_response` of a hook input (an object with `tool_name`)
// that reports such a call, and that of each such call in its `tool_calls`;
// true when it replaced any. Any other value is left alone.
bool withhold(core::json::Json& hook_input);

// A shell `case` pattern for any text that holds the prefix in any ASCII
// case: "*[mM][cC][pP]__[lL]...__*".
std::string shell_pattern();

// The same rule as Python source, for the scripts that agents run as hooks:
// defines withhold_vault_reply(hook), which changes a dict in place and
// answers whether it did.
std::string python_function();

}  // namespace core::vault_replies
