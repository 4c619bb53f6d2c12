#pragma once
// get_settings and update_settings: the whole record, read and replaced.

#include <memory>
#include <vector>

#include "core/shell/command_table.hpp"
#include "dictation/app_state.hpp"

namespace murmelle {

std::vector<core::shell::CommandEntry> settings_commands(std::shared_ptr<AppState> state);

}  // namespace murmelle
