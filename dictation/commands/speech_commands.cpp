/*
 * Offers the list of speech providers as a single main-thread command, which needs neither
 * arguments nor the application's state.
 */
#include "dictation/commands/speech_commands.hpp"

#include "dictation/speech/providers.hpp"

namespace murmelle {

std::vector<core::shell::CommandEntry> speech_commands(std::shared_ptr<AppState>) {
  return {{"get_speech_providers", core::shell::RunOn::main_thread,
           [](const core::shell::Args&) -> core::shell::CommandResult { return speech::get_speech_providers(); }}};
}

}  // namespace murmelle
