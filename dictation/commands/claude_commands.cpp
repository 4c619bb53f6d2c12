/*
 * Builds the commands that run the Claude tool and those that read or empty the voice chat's
 * history. A run is a task, so it does not occupy the main thread, where interrupt_claude is
 * taken; both work through the same shared state.
 */
#include "dictation/commands/claude_commands.hpp"

#include <mutex>
#include <string>
#include <utility>

#include "core/shell/command_answer.hpp"
#include "dictation/voice_chat.hpp"

namespace murmelle {

std::vector<core::shell::CommandEntry> claude_commands(std::shared_ptr<AppState> state,
                                                       std::vector<std::string> candidates) {
  using core::shell::Args;
  using core::shell::CommandResult;
  using core::shell::RunOn;
  return {
      {"send_to_claude", RunOn::task,
       [state, candidates = std::move(candidates)](const Args& args) -> CommandResult {
         auto text = args.required<std::string>("text");
         if (!text) return std::unexpected(text.error());
         // A copy: a change of the working directory during the run counts only for later runs.
         const Settings settings = snapshot_settings(*state);
         return core::shell::answer(claude::run_claude(*text, settings.claudeWorkingDirectory, *state, candidates));
       }},
      {"interrupt_claude", RunOn::main_thread,
       [state](const Args&) -> CommandResult {
         claude::interrupt_claude_runs(*state);
         return nullptr;
       }},
      {"get_voice_chat_history", RunOn::main_thread,
       [state](const Args&) -> CommandResult {
         // Held until the JSON is built, because the list is read in place and not copied first.
         std::lock_guard lock(state->voice_chat_history->mutex);
         return voice_chat::chat_messages_json(state->voice_chat_history->value);
       }},
      {"clear_voice_chat_history", RunOn::main_thread,
       [state](const Args&) -> CommandResult {
         std::lock_guard lock(state->voice_chat_history->mutex);
         state->voice_chat_history->value.clear();
         return nullptr;
       }},
  };
}

}  // namespace murmelle
