#pragma once
// The hub's command surface: every command the interface may call, with its
// arguments decoded by the shell's shared rules. All of them run on the main
// thread, one at a time.

#include "core/base/error.hpp"
#include "core/shell/commands.hpp"
#include "hub/app/hub_state.hpp"

namespace pellmoor::commands {

core::Status register_commands(core::shell::CommandRegistry& registry, const HubState& state);

}  // namespace pellmoor::commands
