#pragma once
// The vault's command surface: every command the interface calls, by its
// exact name, with its arguments decoded by the shell's shared rules. All of
// them run as tasks on the pool; those that touch the vault take turns on
// the manager's lock. The hub link's own commands (hub_get_status,
// hub_check_health, hub_reimport_config) work on `hub_link` beside them.

#include <memory>

#include "core/base/error.hpp"
#include "core/shell/commands.hpp"
#include "vault/app/vault_app.hpp"
#include "vault/hub_link/hub_link_state.hpp"

namespace lockmere::app {

core::Status register_commands(core::shell::CommandRegistry& registry, std::shared_ptr<const AppSlot> slot,
                               const HubLinkState& hub_link);

}  // namespace lockmere::app
