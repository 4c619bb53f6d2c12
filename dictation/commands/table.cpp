#include "dictation/commands/table.hpp"

#include "core/shell/command_table.hpp"
#include "dictation/commands/app_commands.hpp"
#include "dictation/commands/history_commands.hpp"
#include "dictation/commands/keys_commands.hpp"
#include "dictation/commands/settings_commands.hpp"

namespace murmelle {

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

core::Status register_commands(core::shell::CommandRegistry& registry, std::shared_ptr<AppState> state,
                               std::shared_ptr<core::os::SecretStore> keyring) {
  registry.set_not_found_text(command_not_found);
  for (const auto& group :
       {app_commands(state), settings_commands(state), history_commands(state), keys_commands(std::move(keyring))})
    if (auto added = core::shell::add_all(registry, group); !added) return added;
  return {};
}

}  // namespace murmelle
