#pragma once
// The commands that belong to the app as a whole, on the main thread, none
// of which fails: get_recording_state (the three flags, read without a
// lock), get_platform ("linux") and get_app_version ("1.0.0").

#include <memory>
#include <vector>

#include "core/shell/command_table.hpp"
#include "dictation/app_state.hpp"

namespace murmelle {

std::vector<core::shell::CommandEntry> app_commands(std::shared_ptr<AppState> state);

}  // namespace murmelle
