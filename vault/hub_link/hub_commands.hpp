#pragma once
// The interface's commands on the hub link: its settings, a health check
// and a fresh client from the hub's current configuration.

#include <functional>
#include <memory>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/shell/commands.hpp"
#include "vault/hub_link/hub_link_state.hpp"

namespace lockmere::commands {

// {"configured", "token_preview", "cert_path", "api_url"}: all texts empty
// without a client. Never fails.
core::json::OrderedJson hub_get_status(const hub::HubSlot& slot);

// {"online": true, "error": null}, or online false with the reason; never
// an error. `done` runs on a client thread, or at once without a client.
void hub_check_health(const hub::HubSlot& slot, std::function<void(core::json::OrderedJson)> done);

// Replaces the slot's client by one built from the hub's configuration now
// and registers it; answers the new token preview. On failure the slot
// keeps what it held.
core::Result<std::string> hub_reimport_config(hub::HubSlot& slot, std::shared_ptr<const hub::HubContext> context);

// hub_get_status, hub_check_health and hub_reimport_config on this state,
// as tasks.
core::Status register_hub_link_commands(core::shell::CommandRegistry& registry, const HubLinkState& state);

}  // namespace lockmere::commands
