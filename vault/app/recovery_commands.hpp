#pragma once
// The access log, and the recovery phrase that unlocks the vault without its
// password.

#include <cstdint>
#include <optional>
#include <string>

#include "vault/app/command_support.hpp"
#include "vault/app/vault_app.hpp"

namespace lockmere::app {

// Newest first; at most 100 without a limit, every entry for a negative one.
CommandResult list_audit_log(const VaultApp& app, std::optional<std::int64_t> limit);
CommandResult generate_recovery_phrase();
CommandResult save_recovery(const VaultApp& app, const std::string& password, const std::string& phrase);
// Unlocks with the password kept under the phrase; nothing is posted to the hub.
CommandResult restore_from_phrase(const VaultApp& app, const std::string& phrase);

}  // namespace lockmere::app
