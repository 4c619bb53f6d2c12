/*
 * Serves the access log and the recovery phrase. Saving and restoring keep the manager's lock
 * throughout, because the recovery calls work on the locked vault object. Generating a phrase
 * involves no vault and takes no lock.
 */
#include "vault/app/recovery_commands.hpp"

#include "vault/recovery/recovery.hpp"
#include "vault/recovery/recovery_file.hpp"

namespace lockmere::app {
namespace {

constexpr std::int64_t kDefaultAuditLimit = 100;

}  // namespace

CommandResult list_audit_log(const VaultApp& app, std::optional<std::int64_t> limit) {
  // Only an absent limit becomes 100; zero and negative values are passed on unchanged.
  auto entries = app.vault->lock()->db().list_audit_log(limit.value_or(kDefaultAuditLimit));
  if (!entries) return refused_db(entries.error());
  return json_list(*entries);
}

CommandResult generate_recovery_phrase() {
  auto phrase = recovery::generate_mnemonic();
  if (!phrase) return std::unexpected(phrase.error().message());
  return *phrase;
}

CommandResult save_recovery(const VaultApp& app, const std::string& password, const std::string& phrase) {
  auto vault = app.vault->lock();
  if (auto saved = recovery::save_recovery(*vault, password, phrase); !saved)
    return std::unexpected(saved.error().message());
  return nullptr;
}

CommandResult restore_from_phrase(const VaultApp& app, const std::string& phrase) {
  auto vault = app.vault->lock();
  if (auto restored = recovery::restore_from_phrase(*vault, phrase); !restored)
    return std::unexpected(restored.error().message());
  // Reached only after a successful restore, so a refused phrase leaves the gauges alone; the lock
  // is still held here.
  recount(*vault, *app.reports);
  app.reports->set_unlocked(true);
  return nullptr;
}

}  // namespace lockmere::app
