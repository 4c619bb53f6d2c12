#pragma once
// The vault's command surface: every command the interface calls, by its
// exact name, with its arguments decoded by the shell's shared rules. All of
// them run as tasks on the pool; those that touch the vault take turns on
// the manager's lock.

#include <memory>

#include "core/base/error.hpp"
#include "core/shell/commands.hpp"
#include "vault/app/vault_app.hpp"

namespace lockmere::app {

core::Status register_commands(core::shell::CommandRegistry& registry, std::shared_ptr<const AppSlot> slot);

}  // namespace lockmere::app
