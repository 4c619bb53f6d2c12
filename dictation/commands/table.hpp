#pragma once
// Murmelle's command table: every group of commands on one registry, which
// answers a name it does not have "Command <name> not found".

#include <memory>

#include "core/base/error.hpp"
#include "core/os/secrets/secret_store.hpp"
#include "core/shell/commands.hpp"
#include "dictation/app_state.hpp"

namespace murmelle {

// The answer to a name outside the table.
std::string command_not_found(std::string_view name);

// Every group, each command holding `state`; the API-key commands keep their
// keys in `keyring` (the desktop's at start-up).
core::Status register_commands(core::shell::CommandRegistry& registry, std::shared_ptr<AppState> state,
                               std::shared_ptr<core::os::SecretStore> keyring);

}  // namespace murmelle
