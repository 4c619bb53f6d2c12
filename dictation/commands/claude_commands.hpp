#pragma once
// The Claude tool's and the voice chat's commands: send_to_claude,
// interrupt_claude, get_voice_chat_history, clear_voice_chat_history.

#include <memory>
#include <string>
#include <vector>

#include "core/shell/command_table.hpp"
#include "dictation/app_state.hpp"
#include "dictation/claude_runner.hpp"

namespace murmelle {

// `candidates`: where the tool is looked for before `which claude`.
std::vector<core::shell::CommandEntry> claude_commands(std::shared_ptr<AppState> state,
                                                       std::vector<std::string> candidates = claude::claude_candidates());

}  // namespace murmelle
