/*
 * Ties the recovery file to the vault: saving seals the password into it, restoring opens it and
 * unlocks with the result. Nothing is written until both the phrase and the password have passed.
 */
#include "vault/recovery/recovery_file.hpp"

#include <sys/stat.h>

#include "core/base/files.hpp"
#include "core/crypto/wipe.hpp"
#include "vault/recovery/recovery.hpp"

namespace lockmere::recovery {
namespace {

// Texts of the file system reach the user without our context around them.
core::Error os_text(const core::Error& e) {
  // Follows the causes to the innermost one and copies its message alone; an error without a cause
  // keeps its own.
  const core::Error* at = &e;
  while (at->cause()) at = at->cause();
  return core::Error(at->message());
}

}  // namespace

core::Status save_recovery(VaultManager& vault, std::string_view password, std::string_view phrase) {
  auto sealed = encrypt_password(password, phrase);
  if (!sealed) return std::unexpected(sealed.error());
  // A directory without a vault has no password to compare with yet.
  if (vault.is_initialized()) {
    if (auto opens = VaultStore::check_password(vault.vault_file(), password); !opens)
      return std::unexpected(opens.error().to_error());
  }
  if (auto written = core::files::write_secret_file(vault.dir() / kRecoveryFileName, *sealed); !written)
    return std::unexpected(os_text(written.error()));
  return {};
}

core::Status restore_from_phrase(VaultManager& vault, std::string_view phrase) {
  const auto path = vault.dir() / kRecoveryFileName;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0)
    return core::fail("No recovery file found. Recovery is only available for vaults created with a recovery phrase.");
  auto data = core::files::read_file(path);
  if (!data) return std::unexpected(os_text(data.error()));
  auto password = decrypt_password(*data, phrase);
  if (!password) return std::unexpected(password.error());
  auto unlocked = vault.unlock(*password);
  // Wiped before the result is looked at, so a failed unlock wipes it too. Unlocking can fail even
  // with the right phrase, if the vault's password changed after the file was saved.
  core::crypto::wipe(*password);
  if (!unlocked) return std::unexpected(unlocked.error().to_error());
  return {};
}

}  // namespace lockmere::recovery
