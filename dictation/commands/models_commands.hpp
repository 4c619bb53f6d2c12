#pragma once
// The local models: list_whisper_models, download_whisper_model (a task),
// delete_whisper_model and select_whisper_model.

#include <memory>
#include <vector>

#include "core/shell/command_table.hpp"
#include "dictation/app_state.hpp"

namespace murmelle {

std::vector<core::shell::CommandEntry> models_commands(std::shared_ptr<AppState> state);

}  // namespace murmelle
