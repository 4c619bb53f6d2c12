#pragma once
// The hub's command surface: every command the interface may call, with its
// arguments decoded by the shell's shared rules. All of them run on the main
// thread, one at a time.

#include <memory>

#include "core/base/error.hpp"
#include "core/shell/commands.hpp"
#include "hub/app/health_state.hpp"
#include "hub/app/hub_state.hpp"

namespace pellmoor::commands {

// `health` is the poller's list, which get_health_status copies.
core::Status register_commands(core::shell::CommandRegistry& registry, const HubState& state,
                               std::shared_ptr<const HealthState> health);

}  // namespace pellmoor::commands
