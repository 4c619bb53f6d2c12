/*
 * Reads and replaces the hotkey part of the settings, leaving the rest of the record to the
 * settings commands.
 */
#include "dictation/commands/hotkey_commands.hpp"

#include "core/shell/command_answer.hpp"
#include "dictation/settings.hpp"

namespace murmelle {

std::vector<core::shell::CommandEntry> hotkey_commands(std::shared_ptr<AppState> state) {
  using core::shell::Args;
  using core::shell::CommandResult;
  using core::shell::RunOn;
  return {
      {"get_hotkey_config", RunOn::main_thread,
       [state](const Args&) -> CommandResult { return hotkey_config_json(hotkey_config_of(snapshot_settings(*state))); }},
      {"update_hotkey", RunOn::main_thread,
       [state](const Args& args) -> CommandResult {
         auto config = args.required_record<HotkeyConfig>("config");
         if (!config) return std::unexpected(config.error());
         {
           // The lock ends with this block, before store_settings is called.
           std::lock_guard lock(state->settings->mutex);
           write_hotkey_config(state->settings->value, *config);
         }
         // If storing fails, the page gets the error but the new hotkey stays in the settings in
         // memory.
         return core::shell::answer(store_settings(*state));
       }},
  };
}

}  // namespace murmelle
