#pragma once
// Codex CLI sends its OpenTelemetry logs to the hub once ~/.codex/config.toml
// holds the hub's `otel` table; these commands write and remove that table.
// A config.toml that is there but does not parse is never rewritten.

#include "core/shell/commands.hpp"
#include "hub/app/hub_state.hpp"

namespace pellmoor::connections {

core::shell::CommandResult configure_codex(const HubState& state);
core::shell::CommandResult unconfigure_codex();

}  // namespace pellmoor::connections
