#pragma once
// Whether a vault exists, unlocking (creating it on first use), locking, its
// state, and where it is.

#include <string>

#include "vault/app/command_support.hpp"
#include "vault/app/vault_app.hpp"

namespace lockmere::app {

CommandResult is_vault_initialized(const VaultApp& app);
CommandResult unlock_vault(const VaultApp& app, const std::string& password);
CommandResult lock_vault(const VaultApp& app);
// True while locked.
CommandResult vault_status(const VaultApp& app);
CommandResult get_vault_path(const VaultApp& app);
// Moves the vault (locked afterwards), saves the location and serves both
// sockets there. The path must be absolute; a leading "~/" is the home directory.
CommandResult set_vault_location(const VaultApp& app, const std::string& path);
// Whether <path>/vault.ks exists, whatever it is; the path is read as above,
// and one that is not absolute holds no vault.
CommandResult check_vault_at(const std::string& path);

}  // namespace lockmere::app
