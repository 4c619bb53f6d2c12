#pragma once
// The hub's members in Claude Code's user settings: the `env` variables that
// turn on its OpenTelemetry export to the hub, and the relay hook on eight of
// its events. Everything else in the settings is the user's and stays.
//
// Claude Code's hook lists hold matcher groups, {"hooks": [entries]}; an
// entry placed in the list itself is rejected by the tool and skipped, so
// the hub writes one group holding its entry, and takes out entries of its
// own that an older writer placed directly in a list.

#include <string>
#include <utility>
#include <vector>

#include "core/base/json.hpp"
#include "hub/app/connections/tool_files.hpp"

namespace pellmoor::connections {

using EnvVars = std::vector<std::pair<std::string, std::string>>;

// What the hub's hook entries run; $HOME is left for the shell that Claude
// Code runs it with (`sh -c`), inside double quotes so that a home holding a
// blank stays one word and nothing in it is read as shell syntax.
inline constexpr const char* kRelayCommand = "\"$HOME/.claude/hooks/pellmoor_relay.sh\"";
// The command as the hub wrote it before it quoted the path; configuring
// again replaces it with kRelayCommand.
inline constexpr const char* kUnquotedRelayCommand = "$HOME/.claude/hooks/pellmoor_relay.sh";

// The events whose hooks the relay forwards, in the order they are written.
// SessionStart and UserPromptSubmit are among them because they are what
// Claude Code runs first: a session that ends early (print mode without a
// login, say) runs no other hook, and would reach the hub with nothing.
inline constexpr const char* kRelayEvents[] = {"PostToolUse",   "PostToolUseFailure", "Notification",
                                               "Stop",          "SubagentStart",      "SubagentStop",
                                               "SessionStart",  "UserPromptSubmit"};

// The four variables that point the exporter at the hub, in the order the
// login session is told them: telemetry on, endpoint, bearer header, CA file.
EnvVars telemetry_env(const HubLink& link);

// The variables Claude Code's exporter needs besides: without an exporter
// chosen for metrics and logs it sends nothing.
EnvVars exporter_env();

// The relay's own view of the hub: host, token, certificate.
EnvVars relay_env(const HubLink& link);

// `settings` as a configure command edits it: a null document reads as an
// empty object; another kind of document is refused ("<file> does not hold
// a JSON object"), since writing members into it would replace it.
core::Result<Json> settings_object(Json settings, const std::string& file);

// Sets the variables in `env` (made an object when it is not one).
void set_env(Json& settings, const EnvVars& vars);

// Gives each relay event a matcher group with the relay entry, unless one of
// its groups already holds it (an entry of the hub's with the unquoted
// command gets the quoted one). An event list is created when missing; a
// member that is not a list stays as it is; `hooks` is made an object when
// it is not one.
void add_relay_hooks(Json& settings);

// Takes out every variable the hub sets and every relay entry, dropping
// groups its removal left empty, event lists that are empty and `env` or
// `hooks` once empty. The user's entries stay where they are.
void remove_connection(Json& settings);

}  // namespace pellmoor::connections
