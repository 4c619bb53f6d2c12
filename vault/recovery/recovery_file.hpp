#pragma once
// `recovery.enc` in the vault directory: writing it for a password and
// phrase, and unlocking the vault with the password it holds.

#include <string_view>

#include "core/base/error.hpp"
#include "vault/vault/manager.hpp"

namespace lockmere::recovery {

inline constexpr std::string_view kRecoveryFileName = "recovery.enc";

// Encrypts the password under the phrase and replaces recovery.enc
// atomically, mode 0600. When the directory already holds a vault the
// password must open it, so the file can never hold a password that fails.
core::Status save_recovery(VaultManager& vault, std::string_view password, std::string_view phrase);

// Decrypts the password in recovery.enc with the phrase and unlocks with it.
core::Status restore_from_phrase(VaultManager& vault, std::string_view phrase);

}  // namespace lockmere::recovery
