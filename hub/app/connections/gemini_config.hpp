#pragma once
// Gemini CLI sends its OpenTelemetry data to the hub once the `telemetry`
// member of ~/.gemini/settings.json says so and the shell block gives it
// the hub's certificate and token; these commands write and remove both.
// A settings.json that is there but does not parse is never rewritten.

#include "core/shell/commands.hpp"
#include "hub/app/hub_state.hpp"

namespace pellmoor::connections {

core::shell::CommandResult configure_gemini(const HubState& state);
// `state` only gives the login session whose variables go too.
core::shell::CommandResult unconfigure_gemini(const HubState& state);

}  // namespace pellmoor::connections
