#pragma once
// Speech output's commands: speak_text, stop_speaking, get_tts_voices.

#include <memory>
#include <vector>

#include "core/shell/command_table.hpp"
#include "dictation/app_state.hpp"

namespace murmelle {

std::vector<core::shell::CommandEntry> tts_commands(std::shared_ptr<AppState> state);

}  // namespace murmelle
