/*
 * Keeps two stores in step: the payloads in the vault file, reachable only while store_ is set,
 * and the rows, projects and audit entries in the metadata database. open yields a locked manager
 * and unlock fills store_; what touches a payload fails with the locked error until then, while
 * work on rows alone goes on. New secrets pass through create and payload changes through
 * change_payload, which fix the order of the two writes and undo the first when the second fails.
 * Database and store failures come back as VaultError values.
 */
#include "vault/vault/manager.hpp"

#include <sys/stat.h>

#include <system_error>

#include "core/base/files.hpp"
#include "core/crypto/random.hpp"
#include "vault/vault/reconcile.hpp"
#include "vault/vault/vault_log.hpp"

namespace lockmere {
namespace {

namespace fs = std::filesystem;

// A new vault directory holds secrets: nobody else may even list it.
VaultStatus make_dir(const fs::path& dir) {
  if (auto made = core::files::create_private_dir(dir); !made) return vault_fail(VaultError::io(made.error()));
  return {};
}

VaultResult<MetadataDb> open_db(const fs::path& dir) {
  auto db = MetadataDb::open(dir / "metadata.db");
  if (!db) return vault_fail(VaultError::database(db.error()));
  return std::move(*db);
}

// Ids come from the crypto library, so a failure to make one is reported as an encryption error.
VaultResult<std::string> new_id() {
  auto id = core::crypto::uuid_v4();
  if (!id) return vault_fail(VaultError::encryption(id.error().message()));
  return std::move(*id);
}

// Gives a bare database status the vault's error type, for methods that write outside a
// transaction.
VaultStatus db_status(core::Status s) {
  if (!s) return vault_fail(VaultError::database(s.error()));
  return {};
}

// An empty text and an absent one both end as no icon, so the two never differ in a row.
std::optional<std::string> non_empty(std::optional<std::string> icon) {
  if (icon && icon->empty()) return std::nullopt;
  return icon;
}

}  // namespace

// The directory must exist before SQLite can create a file in it, and dir is moved away only after
// open_db has used it. The clock is kept by pointer, so it must outlive the manager.
VaultResult<VaultManager> VaultManager::open(fs::path dir, const core::Clock& clock) {
  if (auto made = make_dir(dir); !made) return std::unexpected(made.error());
  auto db = open_db(dir);
  if (!db) return std::unexpected(db.error());
  return VaultManager(std::move(dir), std::move(*db), clock);
}

// The lock comes first and is not undone: a failed move leaves the old directory and database in
// place, but the vault locked.
VaultStatus VaultManager::reopen(fs::path dir) {
  lock();
  if (auto made = make_dir(dir); !made) return made;
  // The database lets no second connection open its file, so the directory
  // the vault is in already (by another name, or moved there meanwhile)
  // keeps the one it has.
  if (db_->is_open_at(dir / "metadata.db")) {
    dir_ = std::move(dir);
    return {};
  }
  // Opened into a local first, so a failure here leaves db_ and dir_ as they were; the two change
  // together only once nothing can fail any more.
  auto db = open_db(dir);
  if (!db) return std::unexpected(db.error());
  db_ = std::move(*db);
  dir_ = std::move(dir);
  return {};
}

// store_ is replaced only after the file has opened, so a failed attempt on an unlocked vault
// leaves it unlocked with the store it had.
VaultStatus VaultManager::unlock(std::string_view password) {
  auto store = VaultStore::open(vault_file(), password);
  if (!store) return std::unexpected(store.error());
  store_ = std::move(*store);
  // Put right before anything reads it; a vault that cannot be put right
  // still opens, and the next unlock tries again.
  if (auto repaired = reconcile(*store_, *db_, now()); !repaired)
    vault_log().error("[lockmere/vault] could not bring the metadata in step with the vault file: {}",
                      repaired.error().display());
  return {};
}

// Any failure of stat counts as no vault file, including a path that cannot be searched.
bool VaultManager::is_initialized() const {
  struct stat st{};
  return ::stat(vault_file().c_str(), &st) == 0;
}

// Rounds down to whole seconds below zero too, where plain division would round towards zero: 1999
// ms gives 1, -1 ms gives -(1000 / 1000) = -1, and -1000 ms gives -(1999 / 1000) = -1.
std::int64_t VaultManager::now() const {
  const std::int64_t ms = clock_->now_ms();
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

// The query's answer has two layers: an outer failure is a database error, while an empty inner
// value means that no row has the id and becomes "Not found".
VaultResult<SecretMetadata> VaultManager::secret_by_id(std::string_view id) {
  auto found = db_->get_secret_by_id(id);
  if (!found) return vault_fail(VaultError::database(found.error()));
  if (!*found) return vault_fail(VaultError::not_found(std::string(id)));
  return std::move(**found);
}

VaultResult<SecretMetadata> VaultManager::secret_by_name(std::string_view name) {
  auto found = db_->get_secret_by_name(name);
  if (!found) return vault_fail(VaultError::database(found.error()));
  if (!*found) return vault_fail(VaultError::not_found(std::string(name)));
  return std::move(**found);
}

// Returns the database's own status, not a VaultStatus, so that it can be a step inside a
// transaction, where a failure takes the other steps back as well.
core::Status VaultManager::audit(const SecretMetadata& secret, std::string_view name, std::string_view action,
                                 std::string_view caller, std::optional<std::string_view> agent_id) {
  return db_->log_audit(std::string_view(secret.id), name, action, caller, agent_id, now());
}

// store_ must be set; both callers check it. The name in meta should be free, as the table refuses
// a second row with it.
VaultStatus VaultManager::create(const SecretMetadata& meta, FieldMap fields, std::string_view action,
                                 std::string_view caller, const std::optional<std::string>& project_id) {
  auto recorded = db_->transaction([&]() -> core::Status {
    if (auto inserted = db_->insert_secret(meta); !inserted) return inserted;
    if (auto logged = audit(meta, meta.name, action, caller); !logged) return logged;
    // An unknown project id breaks the foreign key, and the row and audit entry written just
    // before go with it.
    if (project_id) return db_->assign_secret_to_project(meta.id, *project_id);
    return {};
  });
  if (!recorded) return vault_fail(VaultError::database(recorded.error()));
  if (auto stored = store_->store_secret(meta.id, SecretPayload{std::move(fields)}); !stored) {
    // Nothing may stay of a secret whose value was not saved; should this
    // fail too, the next unlock drops the row.
    (void)db_->forget_secret(meta.id);
    return stored;
  }
  return {};
}

// store_ must be set. An engaged but empty field map still replaces the payload; only an absent
// one removes it.
VaultStatus VaultManager::change_payload(const std::string& id, std::optional<FieldMap> fields,
                                         const std::function<core::Status()>& record) {
  // Read before the write, since this is the way back if record fails. When it cannot be read,
  // previous holds an error and undoing means removing what was stored.
  auto previous = store_->retrieve_secret(id);
  VaultStatus changed = fields ? store_->store_secret(id, SecretPayload{std::move(*fields)}) : store_->remove_secret(id);
  if (changed) {
    if (auto recorded = db_->transaction(record); !recorded) {
      // Should this save fail too, the file keeps the change: a removal's row
      // then goes at the next unlock, a replaced value stays unrecorded.
      (void)(previous ? store_->store_secret(id, *previous) : store_->remove_secret(id));
      changed = vault_fail(VaultError::database(recorded.error()));
    }
  }
  // The old values are wiped whether the change held or was undone, and only after the undo above
  // has used them.
  if (previous) wipe_payload(*previous);
  return changed;
}

VaultResult<SecretMetadata> VaultManager::add_secret(NewSecret secret) {
  // Asked up front so that a taken name is answered with "Already exists"; left to the table's
  // UNIQUE rule, it would surface as a database error.
  auto existing = db_->get_secret_by_name(secret.name);
  if (!existing) return vault_fail(VaultError::database(existing.error()));
  if (*existing) return vault_fail(VaultError::already_exists(secret.name));
  auto id = new_id();
  if (!id) return std::unexpected(id.error());
  // One reading of the clock serves both times, so a new secret has equal created_at and
  // updated_at.
  const std::int64_t t = now();
  SecretMetadata meta{.id = std::move(*id),
                      .name = std::move(secret.name),
                      .kind = secret.kind,
                      .tags = std::move(secret.tags),
                      .ai_accessible = secret.ai_accessible,
                      .created_at = t,
                      .updated_at = t,
                      .last_accessed = std::nullopt,
                      .expires_at = secret.expires_at,
                      .notes = std::move(secret.notes),
                      .icon = non_empty(std::move(secret.icon)),
                      .origin = secret.origin};
  // Comes after the name check, so a taken name is reported even while locked. Nothing has been
  // written yet, and create relies on store_.
  if (!store_) return vault_fail(VaultError::locked());
  if (auto made = create(meta, std::move(secret.fields), "write", "ui", secret.project_id); !made)
    return std::unexpected(made.error());
  return meta;
}

VaultStatus VaultManager::update_secret_fields(std::string_view id, FieldMap fields) {
  auto meta = secret_by_id(id);
  if (!meta) return std::unexpected(meta.error());
  if (!store_) return vault_fail(VaultError::locked());
  // The lambda holds references to locals, which is fine because change_payload runs it before
  // returning.
  return change_payload(meta->id, std::move(fields), [&]() -> core::Status {
    if (auto logged = audit(*meta, meta->name, "write", "ui"); !logged) return logged;
    meta->updated_at = now();
    // Writes the other columns back from the copy read at the start, not just the time, so no
    // other change to the row may come in between; serialised calls ensure that.
    return db_->update_secret(*meta);
  });
}

// Works while locked, as only the row changes. The edits gather in a local copy, so a refused
// origin also drops the tags, notes and other values sent with it.
VaultResult<SecretMetadata> VaultManager::update_secret_metadata(std::string_view id, MetadataChange change) {
  auto meta = secret_by_id(id);
  if (!meta) return meta;
  const SecretOrigin current = meta->origin;
  if (change.ai_accessible) meta->ai_accessible = *change.ai_accessible;
  if (change.tags) meta->tags = std::move(*change.tags);
  if (change.notes) meta->notes = std::move(*change.notes);
  if (change.icon) meta->icon = non_empty(std::move(change.icon));
  if (change.origin) {
    // A secret of origin claude refuses any origin in the change, even claude again. The others
    // may move, say from human to shared, but not to claude.
    if (current == SecretOrigin::claude)
      return vault_fail(VaultError::permission_denied("Cannot change origin of Claude-created secrets"));
    if (*change.origin == SecretOrigin::claude)
      return vault_fail(VaultError::permission_denied("Cannot set origin to 'claude' from the UI"));
    meta->origin = *change.origin;
  }
  meta->updated_at = now();
  if (auto updated = db_status(db_->update_secret(*meta)); !updated) return std::unexpected(updated.error());
  return meta;
}

// Payloads are stored under the id, so a rename leaves the vault file alone and works while
// locked.
VaultResult<SecretMetadata> VaultManager::rename_secret(std::string_view id, std::string new_name) {
  auto holder = db_->get_secret_by_name(new_name);
  if (!holder) return vault_fail(VaultError::database(holder.error()));
  // The holder may be the secret itself: renaming it to the name it already has passes and only
  // moves updated_at.
  if (*holder && (*holder)->id != id) return vault_fail(VaultError::already_exists(new_name));
  auto meta = secret_by_id(id);
  if (!meta) return meta;
  meta->name = std::move(new_name);
  meta->updated_at = now();
  if (auto updated = db_status(db_->update_secret(*meta)); !updated) return std::unexpected(updated.error());
  return meta;
}

VaultStatus VaultManager::delete_secret(std::string_view id) {
  auto meta = secret_by_id(id);
  if (!meta) return std::unexpected(meta.error());
  if (!store_) return vault_fail(VaultError::locked());
  return change_payload(meta->id, std::nullopt, [&]() -> core::Status {
    // Project assignments go with the row by cascade. The audit log has no foreign key to it, so
    // earlier entries stay and the one added next can still carry the id.
    if (auto deleted = db_->delete_secret(meta->id); !deleted) return deleted;
    return audit(*meta, meta->name, "delete", "ui");
  });
}

VaultResult<FieldMap> VaultManager::get_secret_fields(std::string_view name, std::string_view caller,
                                                      std::optional<std::string_view> agent_id,
                                                      const ReadAdmission& admit) {
  // These carry the outcome out of the transaction, whose own status can only say that it failed.
  std::optional<VaultError> refused;
  std::optional<SecretPayload> payload;
  // A refusal rolls the transaction back, nothing written; it is answered
  // from `refused` once the transaction is over, so its text is built there.
  auto refuse = [&](VaultError e) {
    refused = std::move(e);
    return core::fail("read refused");
  };
  auto recorded = db_->read_transaction([&]() -> core::Status {
    auto found = db_->get_secret_by_name(name);
    if (!found) return std::unexpected(found.error());
    const SecretMetadata* row = *found ? &**found : nullptr;
    // The admission is also asked about a missing name, with a null row. Accepting one does not
    // help: the next check still answers "Not found".
    if (admit && !admit(row))
      return refuse(row ? VaultError::permission_denied(std::string(name)) : VaultError::not_found(std::string(name)));
    if (!row) return refuse(VaultError::not_found(std::string(name)));
    // Checked after the admission, so a caller that is turned away gets its refusal, not the lock
    // state.
    if (!store_) return refuse(VaultError::locked());
    auto read = store_->retrieve_secret(row->id);
    if (!read) return refuse(read.error());
    payload = std::move(*read);
    return db_->record_read(*row, caller == "mcp" ? "mcp_read" : "read", caller, agent_id, now());
  });
  // Looked at before recorded, which has failed too after a refusal and would turn it into a
  // database error.
  if (refused) return vault_fail(std::move(*refused));
  if (!recorded) {
    // The value was read but the read could not be recorded, so it is wiped and not handed out.
    if (payload) wipe_payload(*payload);
    return vault_fail(VaultError::database(recorded.error()));
  }
  return std::move(payload->fields);
}

VaultResult<SecretMetadata> VaultManager::mcp_add_secret(std::string name, SecretKind kind, FieldMap fields,
                                                         std::string notes) {
  auto existing = db_->get_secret_by_name(name);
  if (!existing) return vault_fail(VaultError::database(existing.error()));
  if (*existing) return vault_fail(VaultError::already_exists(name));
  auto id = new_id();
  if (!id) return std::unexpected(id.error());
  const std::int64_t t = now();
  // Readable by agents from the start. The claude origin lets mcp_update_secret_fields change it
  // later, and update_secret_metadata will not let that origin be altered.
  SecretMetadata meta{.id = std::move(*id),
                      .name = std::move(name),
                      .kind = kind,
                      .tags = {},
                      .ai_accessible = true,
                      .created_at = t,
                      .updated_at = t,
                      .last_accessed = std::nullopt,
                      .expires_at = std::nullopt,
                      .notes = std::move(notes),
                      .icon = std::string(kAgentIcon),
                      .origin = SecretOrigin::claude};
  if (!store_) return vault_fail(VaultError::locked());
  if (auto made = create(meta, std::move(fields), "mcp_write", "mcp", std::nullopt); !made)
    return std::unexpected(made.error());
  return meta;
}

VaultStatus VaultManager::mcp_update_secret_fields(std::string_view name, FieldMap fields,
                                                   std::optional<std::string> icon) {
  auto meta = secret_by_name(name);
  if (!meta) return std::unexpected(meta.error());
  // The origin decides, not ai_accessible: a human secret that agents may read still cannot be
  // written by them, while claude and shared ones pass.
  if (meta->origin == SecretOrigin::human)
    return vault_fail(VaultError::permission_denied("'" + std::string(name) +
                                                    "' is a human-created secret and cannot be modified via MCP"));
  if (!store_) return vault_fail(VaultError::locked());
  return change_payload(meta->id, std::move(fields), [&]() -> core::Status {
    if (!icon) {
      if (auto touched = db_->touch_secret(meta->id, now()); !touched) return touched;
    } else {
      // An empty icon text removes the icon, and an absent one never gets here.
      meta->icon = non_empty(icon);
      meta->updated_at = now();
      if (auto updated = db_->update_secret(*meta); !updated) return updated;
    }
    return audit(*meta, meta->name, "mcp_write", "mcp");
  });
}

// Needs no unlocked vault. A taken name is refused by the table's UNIQUE rule and so comes back as
// a database error.
VaultResult<Project> VaultManager::add_project(std::string name, std::optional<std::string> path, std::string color) {
  auto id = new_id();
  if (!id) return std::unexpected(id.error());
  Project p{.id = std::move(*id), .name = std::move(name), .path = std::move(path), .color = std::move(color),
            .created_at = now()};
  if (auto inserted = db_status(db_->insert_project(p)); !inserted) return std::unexpected(inserted.error());
  return p;
}

VaultResult<Project> VaultManager::update_project(std::string_view id, ProjectChange change) {
  auto found = db_->get_project_by_id(id);
  if (!found) return vault_fail(VaultError::database(found.error()));
  if (!*found) return vault_fail(VaultError::not_found(std::string(id)));
  // Edits a copy of the row, so absent values are written back as they were.
  Project p = std::move(**found);
  if (change.name) p.name = std::move(*change.name);
  if (change.path) p.path = std::move(*change.path);
  if (change.color) p.color = std::move(*change.color);
  if (auto updated = db_status(db_->update_project(p)); !updated) return std::unexpected(updated.error());
  return p;
}

VaultResult<std::vector<std::string_view>> VaultManager::agent_values() {
  if (!store_) return vault_fail(VaultError::locked());
  // Only the ids are read: the whole rows of a thousand secrets took
  // milliseconds, under the lock every command waits for, at every post of
  // a terminal's output.
  auto ids = db_->agent_secret_ids();
  if (!ids) return vault_fail(VaultError::database(ids.error()));
  std::vector<std::string_view> values;
  // Must stay a reference: the views returned point at the strings inside the store, and a copy
  // would leave them dangling.
  const auto& payloads = store_->secrets();
  for (const auto& id : *ids) {
    const auto payload = payloads.find(id);
    // A row may lack its payload until an unlock has put the two stores in step; it has no values
    // to add.
    if (payload == payloads.end()) continue;
    for (const auto& [field, value] : payload->second.fields) values.push_back(value);
  }
  return values;
}

}  // namespace lockmere
