#pragma once
// Text injection's commands: inject_text, check_accessibility_permission_cmd,
// request_accessibility_permission, open_accessibility_settings.

#include <memory>
#include <vector>

#include "core/shell/command_table.hpp"
#include "dictation/app_state.hpp"

namespace murmelle {

std::vector<core::shell::CommandEntry> injection_commands(std::shared_ptr<AppState> state);

}  // namespace murmelle
