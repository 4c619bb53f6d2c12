#pragma once
// The single owner of the vault: its directory, the open vault file while
// unlocked, and the metadata database. It enforces the lock state, unique
// names and the origin rules between the user and agents, and writes the
// audit log. Callers serialise all use through SharedVault.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/clock.hpp"
#include "vault/vault/error.hpp"
#include "vault/vault/metadata.hpp"
#include "vault/vault/schema.hpp"
#include "vault/vault/store.hpp"

namespace lockmere {

struct NewSecret {
  std::string name;
  SecretKind kind = SecretKind::Generic;
  FieldMap fields;
  std::vector<std::string> tags;
  bool ai_accessible = false;
  std::string notes;
  std::optional<std::int64_t> expires_at;
  std::optional<std::string> icon;  // an empty text is no icon
  std::optional<std::string> project_id;
  SecretOrigin origin = SecretOrigin::human;
};

// The values to change; absent ones stay. An empty icon removes the icon.
struct MetadataChange {
  std::optional<bool> ai_accessible;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> notes;
  std::optional<std::string> icon;
  std::optional<SecretOrigin> origin;
};

struct ProjectChange {
  std::optional<std::string> name;
  std::optional<std::string> path;
  std::optional<std::string> color;
};

// The robot face an agent's secrets wear.
inline constexpr std::string_view kAgentIcon = "\xF0\x9F\xA4\x96";

class VaultManager {
 public:
  // Creates the directory when missing (0700), opens its metadata.db; locked.
  static VaultResult<VaultManager> open(std::filesystem::path dir,
                                        const core::Clock& clock = core::SystemClock::instance());

  // Locks, then moves to another directory; on failure stays on the old one.
  VaultStatus reopen(std::filesystem::path dir);
  // Opens (or creates) vault.ks; a failure leaves the previous state.
  VaultStatus unlock(std::string_view password);
  // Drops the open store, wiping its key.
  void lock() { store_.reset(); }
  bool is_unlocked() const { return store_.has_value(); }
  // Whether vault.ks exists in the directory, locked or not.
  bool is_initialized() const;
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path vault_file() const { return dir_ / "vault.ks"; }
  MetadataDb& db() { return *db_; }

  // From the interface.
  VaultResult<SecretMetadata> add_secret(NewSecret secret);
  VaultStatus update_secret_fields(std::string_view id, FieldMap fields);
  VaultResult<SecretMetadata> update_secret_metadata(std::string_view id, MetadataChange change);
  VaultResult<SecretMetadata> rename_secret(std::string_view id, std::string new_name);
  VaultStatus delete_secret(std::string_view id);

  // Told the row of the name (null when there is none) before its value is
  // read; false refuses the read, which then records nothing.
  using ReadAdmission = std::function<bool(const SecretMetadata* row)>;
  // Interface, canvas and agents alike; audited as "mcp_read" for caller
  // "mcp", else "read". The row is looked up, the value read and the read
  // recorded in one transaction. Without an admission a missing name fails
  // with "Not found: <name>"; a refused read fails with that, or with
  // "Permission denied: <name>" for a row that is there, and the caller that
  // refused answers its own text.
  VaultResult<FieldMap> get_secret_fields(std::string_view name, std::string_view caller,
                                          std::optional<std::string_view> agent_id = std::nullopt,
                                          const ReadAdmission& admit = {});

  // The values an agent may hold: every field of every secret it may read
  // (AI-accessible) or may have written (claude or shared), in no order.
  // Views into the open store, good until it next changes or is locked;
  // "Vault is locked" while locked. Reads no value out, so records nothing.
  VaultResult<std::vector<std::string_view>> agent_values();

  // From agents: they create claude secrets and change only claude or shared ones.
  VaultResult<SecretMetadata> mcp_add_secret(std::string name, SecretKind kind, FieldMap fields, std::string notes);
  VaultStatus mcp_update_secret_fields(std::string_view name, FieldMap fields,
                                       std::optional<std::string> icon = std::nullopt);

  VaultResult<Project> add_project(std::string name, std::optional<std::string> path, std::string color);
  VaultResult<Project> update_project(std::string_view id, ProjectChange change);

 private:
  VaultManager(std::filesystem::path dir, MetadataDb db, const core::Clock& clock)
      : dir_(std::move(dir)), db_(std::move(db)), clock_(&clock) {}

  std::int64_t now() const;
  VaultResult<SecretMetadata> secret_by_id(std::string_view id);
  VaultResult<SecretMetadata> secret_by_name(std::string_view name);
  core::Status audit(const SecretMetadata& secret, std::string_view name, std::string_view action,
                     std::string_view caller, std::optional<std::string_view> agent_id = std::nullopt);

  // Every change that writes both the vault file and the metadata keeps a
  // payload from ever being on disk without its row, so that what a kill
  // leaves between the two writes is at most a row without a payload, which
  // the next unlock drops (see reconcile.hpp).

  // Commits the row, its audit entry and its project first, then saves the
  // payload; a failed save takes the rows back.
  VaultStatus create(const SecretMetadata& meta, FieldMap fields, std::string_view action, std::string_view caller,
                     const std::optional<std::string>& project_id);
  // Replaces the id's payload (none: removes it) and saves, then runs
  // `record` as one transaction; a refused transaction puts the old payload
  // back. A kill between the two leaves a removal's row without its payload,
  // or a replaced value without the rows that note the change.
  VaultStatus change_payload(const std::string& id, std::optional<FieldMap> fields,
                             const std::function<core::Status()>& record);

  std::filesystem::path dir_;
  std::optional<VaultStore> store_;
  std::optional<MetadataDb> db_;  // always set; optional only so reopen can swap it
  const core::Clock* clock_;
};

}  // namespace lockmere
