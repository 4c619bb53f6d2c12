/*
 * Declares the speech provider group, with the same signature as most other groups.
 */
#pragma once
// get_speech_providers.

#include <memory>
#include <vector>

#include "core/shell/command_table.hpp"
#include "dictation/app_state.hpp"

namespace murmelle {

std::vector<core::shell::CommandEntry> speech_commands(std::shared_ptr<AppState> state);

}  // namespace murmelle
