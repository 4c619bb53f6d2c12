/*
 * Compares the ids of the stored payloads with the ids of the metadata rows and mends any
 * difference in the database alone. Leftover temporary files go first; then two lists are built,
 * rows without a value and values without a row, and one transaction deletes the former and
 * inserts the latter. A failed step returns at once, so nothing after it runs.
 */
#include "vault/vault/reconcile.hpp"

#include <set>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "vault/vault/vault_log.hpp"

namespace lockmere {
namespace {

// Origin human, with ai_accessible left at its default of false, keeps a recovered value out of
// agent_secret_ids.
SecretMetadata recovered_row(const std::string& id, std::int64_t now) {
  return SecretMetadata{.id = id,
                        .name = recovered_name(id),
                        .kind = SecretKind::Generic,
                        .created_at = now,
                        .updated_at = now,
                        .notes = "Its value was found in the vault file without its metadata.",
                        .origin = SecretOrigin::human};
}

}  // namespace

std::string recovered_name(std::string_view id) { return "Recovered " + std::string(id); }

VaultStatus reconcile(const VaultStore& store, MetadataDb& db, std::int64_t now) {
  const auto& log = vault_log();
  auto removed = core::files::remove_stale_temps(store.path());
  if (!removed) return vault_fail(VaultError::io(removed.error()));
  for (const auto& path : *removed) log.warn("[lockmere/vault] removed {}, left by an interrupted save", path.string());

  auto rows = db.list_secrets();
  if (!rows) return vault_fail(VaultError::database(rows.error()));
  std::set<std::string> listed;
  std::vector<SecretMetadata> unreadable;
  for (auto& row : *rows) {
    // The id is copied into the set before the row itself may be moved away.
    listed.insert(row.id);
    if (!store.secrets().contains(row.id)) unreadable.push_back(std::move(row));
  }
  std::vector<std::string> unreachable;
  for (const auto& [id, payload] : store.secrets())
    if (!listed.contains(id)) unreachable.push_back(id);

  // With three rows and no value among them the drop list is emptied; a single row without its
  // value is still dropped, since one add cut short looks just the same. Values without a row are
  // listed in either case.
  if (unreadable.size() > 1 && unreadable.size() == listed.size()) {
    log.warn("[lockmere/vault] none of the {} listed secrets has a value in {}; the rows are kept", listed.size(),
             store.path().string());
    unreadable.clear();
  }
  if (unreadable.empty() && unreachable.empty()) return {};

  auto repaired = db.transaction([&]() -> core::Status {
    for (const auto& row : unreadable)
      if (auto deleted = db.delete_secret(row.id); !deleted) return deleted;
    for (const auto& id : unreachable)
      if (auto inserted = db.insert_secret(recovered_row(id, now)); !inserted) return inserted;
    return {};
  });
  if (!repaired) return vault_fail(VaultError::database(repaired.error()));
  // Logged after the commit, so a repair that was rolled back is not reported as made.
  for (const auto& row : unreadable)
    log.warn("[lockmere/vault] dropped '{}' ({}): listed without a value, an add or delete cut short", row.name,
             row.id);
  for (const auto& id : unreachable)
    log.warn("[lockmere/vault] listed a value stored without metadata as '{}'", recovered_name(id));
  return {};
}

}  // namespace lockmere
