#pragma once
// What the vault hands an agent stays in the agent's own conversation. A hook
// input that reports a call of one of the vault's MCP tools carries the
// vault's answer in its `tool_response`; before such an input is sent on or
// stored (the hub's relay and ingest, the memory capture hook and its route)
// that answer is replaced by a marker, and nothing else of the input changes.
//
// An agent that writes a secret (add_secret, update_secret) hands the
// secret's values to the vault in its call's `tool_input.fields`; each of
// those values is replaced by the marker too, the field names kept, in the
// input before the call is answered (PreToolUse) and after.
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
// Of the value-free tools, those whose input carries the values they write.
inline constexpr std::array<std::string_view, 2> kWritingTools = {"add_secret", "update_secret"};
inline constexpr std::string_view kWithheld = "[vault reply withheld]";

// Whether the agent's tool of this name may answer with a value of the vault.
bool answers_with_vault_value(std::string_view tool_name);

// Whether the agent's tool of this name hands the vault values to write.
bool writes_vault_value(std::string_view tool_name);

// Whether a text (one that could not be read as JSON, say) names a tool of
// either kind anywhere: the prefix in any ASCII case and the tool's name after it.
bool names_vault_tool(std::string_view text);

// Replaces each value of the `fields` of a writing tool's input (an object
// field by field, any other value but null whole); true when it replaced any.
bool withhold_written_values(std::string_view tool_name, core::json::Json& tool_input);
bool withhold_written_values(std::string_view tool_name, core::json::OrderedJson& tool_input);

// Replaces the `tool_response` of a hook input (an object with `tool_name`)
// that reports a call answering with a value, and the written values of a
// writing call's `tool_input`; the same for each call in its `tool_calls`.
// True when it replaced any. Any other value is left alone.
bool withhold(core::json::Json& hook_input);

// A shell `case` pattern for any text that holds the prefix in any ASCII
// case: "*[mM][cC][pP]__[lL]...__*".
std::string shell_pattern();

// The same rule as Python source, for the scripts that agents run as hooks:
// defines withhold_vault_reply(hook), which changes a dict in place and
// answers whether it did.
std::string python_function();

}  // namespace core::vault_replies
