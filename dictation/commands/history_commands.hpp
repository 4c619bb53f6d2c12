/*
 * Declares the history group; its handlers share ownership of the `state` passed in.
 */
#pragma once
// get_transcription_history, search_history and clear_transcription_history.

#include <memory>
#include <vector>

#include "core/shell/command_table.hpp"
#include "dictation/app_state.hpp"

namespace murmelle {

std::vector<core::shell::CommandEntry> history_commands(std::shared_ptr<AppState> state);

}  // namespace murmelle
