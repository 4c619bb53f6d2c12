#pragma once
// `metadata.db`: everything about the secrets but their values, the projects,
// the assignments of secrets to projects and the audit log. Readable while
// the vault is locked. Every operation returns SQLite's own error.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/error.hpp"
#include "core/sqlite/batched_log.hpp"
#include "core/sqlite/database.hpp"
#include "core/sqlite/transaction.hpp"
#include "vault/vault/schema.hpp"

namespace lockmere {

// The project filter that selects the secrets assigned to no project.
inline constexpr std::string_view kGlobalProject = "__global__";

class MetadataDb {
 public:
  // Opens or creates the file (0600), creates missing tables and indexes and
  // adds the later columns to an older file; existing rows are kept.
  static core::Result<MetadataDb> open(const std::filesystem::path& path);

  // Whether `path` names the file this database has open, under whatever
  // name it now has: no second connection may open that file.
  bool is_open_at(const std::filesystem::path& path) const;

  core::Result<std::vector<SecretMetadata>> list_secrets();
  // The ids of the secrets an agent may hold a value of: the AI-accessible
  // ones and those agents wrote (origin claude or shared), in no order.
  core::Result<std::vector<std::string>> agent_secret_ids();
  core::Result<std::optional<SecretMetadata>> get_secret_by_id(std::string_view id);
  core::Result<std::optional<SecretMetadata>> get_secret_by_name(std::string_view name);
  core::Status insert_secret(const SecretMetadata& m);
  // Every column but id and created_at; no matching row is no error.
  core::Status update_secret(const SecretMetadata& m);
  core::Status touch_secret(std::string_view id, std::int64_t time);
  // The secret's assignments go with it.
  core::Status delete_secret(std::string_view id);
  // A secret that never came to be: its row, its assignments and its audit rows.
  core::Status forget_secret(std::string_view id);

  core::Result<std::vector<SecretMetadata>> list_secrets_for_project(std::string_view project_id);
  // No filter: every secret; kGlobalProject: those without any project; else one project's.
  core::Result<std::vector<SecretMetadata>> list_secrets_filtered(std::optional<std::string_view> project_id);

  core::Result<std::vector<Project>> list_projects();
  core::Result<std::optional<Project>> get_project_by_id(std::string_view id);
  core::Result<std::vector<Project>> get_projects_for_secret(std::string_view secret_id);
  core::Status insert_project(const Project& p);
  core::Status update_project(const Project& p);
  // The project's assignments go with it; its secrets stay.
  core::Status delete_project(std::string_view id);
  // A repeated pair is kept once; an unknown secret or project fails.
  core::Status assign_secret_to_project(std::string_view secret_id, std::string_view project_id);
  core::Status unassign_secret_from_project(std::string_view secret_id, std::string_view project_id);
  core::Result<std::vector<std::pair<std::string, std::string>>> list_all_assignments();

  core::Status log_audit(std::optional<std::string_view> secret_id, std::string_view secret_name,
                         std::string_view action, std::string_view caller, std::optional<std::string_view> agent_id,
                         std::int64_t time);
  // A read of the secret's value: its access time and its audit row, made
  // inside a read_transaction; `read` is the row as the read found it.
  core::Status record_read(const SecretMetadata& read, std::string_view action, std::string_view caller,
                           std::optional<std::string_view> agent_id, std::int64_t time);
  // Newest first; a negative limit means no limit.
  core::Result<std::vector<AuditEntry>> list_audit_log(std::int64_t limit);

  // Runs `body`, which calls this database, as one transaction: every change
  // it makes lands, or none does.
  template <class Body>
  core::Status transaction(Body&& body) {
    return core::sqlite::transaction(db_, std::forward<Body>(body));
  }
  // The same for a read and its record: the commit reaches the disk with the
  // next change's sync (or the next checkpoint). The log keeps its commits in
  // order and a sync takes all before it along, so a power cut can take
  // reads, but only those recorded after the last change, and never a
  // change. The file layer leaves the sync out: a pragma switched around it
  // cost two statement parses a read. The lookup of the row belongs inside,
  // so one transaction is begun for both.
  template <class Body>
  core::Status read_transaction(Body&& body) {
    if (auto light = db_.file_control(core::sqlite::kUnsyncedCommits, 1); !light) return light;
    auto done = transaction(std::forward<Body>(body));
    auto durable = db_.file_control(core::sqlite::kUnsyncedCommits, 0);
    if (!done) return done;
    return durable;
  }

 private:
  MetadataDb(core::sqlite::Database db, dev_t device, ino_t inode) : db_(std::move(db)), device_(device), inode_(inode) {}

  core::sqlite::Database db_;
  dev_t device_;
  ino_t inode_;
};

}  // namespace lockmere
