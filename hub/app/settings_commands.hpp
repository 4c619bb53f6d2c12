#pragma once
// The interface's commands on settings.json.

#include <cstdint>

#include "core/shell/commands.hpp"
#include "hub/app/hub_state.hpp"
#include "hub/app/settings.hpp"

namespace pellmoor::commands {

// The stored record, or the defaults; never fails and never writes.
core::shell::CommandResult get_settings(const HubState& state);

// Stores exactly `settings`, replacing whatever the file held.
core::shell::CommandResult save_settings(const HubState& state, const Settings& settings);

// Sets `retention_days` (0 removes it) and keeps the other settings.
core::shell::CommandResult update_retention_days(const HubState& state, std::uint32_t days);

}  // namespace pellmoor::commands
