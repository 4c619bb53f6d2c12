/*
 * Gathers the command groups into one registry at start-up. All groups are built before the first
 * one is added, and each handler keeps what it captured alive for as long as its entry exists.
 */
#include "dictation/commands/table.hpp"

#include "core/shell/command_table.hpp"
#include "dictation/commands/app_commands.hpp"
#include "dictation/commands/claude_commands.hpp"
#include "dictation/commands/history_commands.hpp"
#include "dictation/commands/hotkey_commands.hpp"
#include "dictation/commands/injection_commands.hpp"
#include "dictation/commands/keys_commands.hpp"
#include "dictation/commands/models_commands.hpp"
#include "dictation/commands/recording.hpp"
#include "dictation/commands/settings_commands.hpp"
#include "dictation/commands/speech_commands.hpp"
#include "dictation/commands/tts_commands.hpp"

namespace murmelle {

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

// Stops at the first group that cannot be added and returns its error. Groups added before it are
// not taken out again here, so a failed call can leave the registry partly filled. `keyring` may
// be moved because one group alone takes it.
core::Status register_commands(core::shell::CommandRegistry& registry, std::shared_ptr<AppState> state,
                               std::shared_ptr<core::os::SecretStore> keyring) {
  registry.set_not_found_text(command_not_found);
  for (const auto& group :
       {recording_commands(state), app_commands(state), settings_commands(state), hotkey_commands(state),
        keys_commands(std::move(keyring)), history_commands(state), claude_commands(state), tts_commands(state),
        models_commands(state), speech_commands(state), injection_commands(state)})
    if (auto added = core::shell::add_all(registry, group); !added) return added;
  return {};
}

}  // namespace murmelle
