#pragma once
// get_hotkey_config and update_hotkey: the hotkey fields of the settings.
// The running listener keeps the hotkey it was started with; a change takes
// effect at the next start.

#include <memory>
#include <vector>

#include "core/shell/command_table.hpp"
#include "dictation/app_state.hpp"

namespace murmelle {

std::vector<core::shell::CommandEntry> hotkey_commands(std::shared_ptr<AppState> state);

}  // namespace murmelle
