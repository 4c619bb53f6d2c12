#pragma once
// The commands that point Claude Code at the hub: its OpenTelemetry export to
// the OTLP intake and, for the connection, the relay hook that forwards its
// hook events to the events API. They edit ~/.claude/settings.json and keep
// everything of the user's in it; a settings file that does not parse is
// never replaced (the command answers the parser's message).

#include "core/shell/commands.hpp"
#include "hub/app/hub_state.hpp"

namespace pellmoor::connections {

// Telemetry and the relay: the variables, the scripts in ~/.claude/hooks
// and a hook group on each relayed event.
core::shell::CommandResult configure_claude_code_conn(const HubState& state);

// Takes out what the connection wrote and deletes the scripts; "Already
// unconfigured" when there is no settings file.
core::shell::CommandResult unconfigure_claude_code_conn();

// The older, telemetry-only command: the settings' variables, the same four
// in the login session, and once an unmarked block of them in the login
// shell's start-up file.
core::shell::CommandResult configure_claude_code(const HubState& state);

}  // namespace pellmoor::connections
