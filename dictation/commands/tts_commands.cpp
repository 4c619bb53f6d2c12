/*
 * Speaks text aloud, stops the speech and lists the voices. Speaking is a task, which leaves the
 * main thread free to take stop_speaking meanwhile; the two meet in the shared state.
 */
#include "dictation/commands/tts_commands.hpp"

#include <string>

#include "core/shell/command_answer.hpp"
#include "dictation/speech_output.hpp"

namespace murmelle {

std::vector<core::shell::CommandEntry> tts_commands(std::shared_ptr<AppState> state) {
  using core::shell::Args;
  using core::shell::CommandResult;
  using core::shell::RunOn;
  return {
      {"speak_text", RunOn::task,
       [state](const Args& args) -> CommandResult {
         auto text = args.required<std::string>("text");
         if (!text) return std::unexpected(text.error());
         // Voice and rate come from this copy, so a settings change applies from the next text on.
         const Settings settings = snapshot_settings(*state);
         return core::shell::answer(tts::speak(*state, settings.ttsVoice, settings.ttsRate, *text));
       }},
      {"stop_speaking", RunOn::main_thread,
       [state](const Args&) -> CommandResult {
         tts::stop_speaking(*state);
         return nullptr;
       }},
      {"get_tts_voices", RunOn::main_thread,
       [](const Args&) -> CommandResult {
         // An explicit array, so that no voices give [] and not null.
         core::json::OrderedJson names = core::json::OrderedJson::array();
         for (auto& name : tts::tts_voices()) names.push_back(std::move(name));
         return names;
       }},
  };
}

}  // namespace murmelle
