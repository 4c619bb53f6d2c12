#include "vault/vault/metadata.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/base/json.hpp"
#include "core/sqlite/store.hpp"

namespace lockmere {
namespace {

using core::sqlite::Row;
using core::sqlite::Statement;

constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS secret_items (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  tags TEXT,
  ai_accessible INTEGER DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  last_accessed INTEGER,
  expires_at INTEGER,
  notes TEXT
);
CREATE TABLE IF NOT EXISTS audit_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  secret_id TEXT,
  secret_name TEXT NOT NULL,
  action TEXT NOT NULL,
  caller TEXT NOT NULL,
  agent_id TEXT,
  timestamp INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_audit_secret_id ON audit_log(secret_id);
CREATE INDEX IF NOT EXISTS idx_audit_timestamp ON audit_log(timestamp);
CREATE TABLE IF NOT EXISTS projects (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  path TEXT,
  color TEXT NOT NULL DEFAULT '#0a84ff',
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS secret_projects (
  secret_id TEXT NOT NULL REFERENCES secret_items(id) ON DELETE CASCADE,
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  PRIMARY KEY (secret_id, project_id)
);
)sql";

#define SECRET_COLUMNS "id, name, kind, tags, ai_accessible, created_at, updated_at, last_accessed, expires_at, notes, icon, origin"
#define SECRET_COLUMNS_S \
  "s.id, s.name, s.kind, s.tags, s.ai_accessible, s.created_at, s.updated_at, s.last_accessed, s.expires_at, " \
  "s.notes, s.icon, s.origin"
#define PROJECT_COLUMNS_P "p.id, p.name, p.path, p.color, p.created_at"

std::vector<std::string> tags_from_text(const std::optional<std::string>& text) {
  std::vector<std::string> tags;
  if (!text) return tags;
  auto parsed = core::json::try_parse(*text);
  if (!parsed || !parsed->is_array()) return tags;
  for (const auto& t : *parsed) {
    if (!t.is_string()) return {};
    tags.push_back(t.get<std::string>());
  }
  return tags;
}

std::string tags_to_text(const std::vector<std::string>& tags) { return core::json::compact(core::json::Json(tags)); }

core::Result<SecretMetadata> map_secret_row(const Statement& stmt) {
  Row row(stmt);
  SecretMetadata m;
  m.id = row.text();
  m.name = row.text();
  std::string kind = row.text();
  m.tags = tags_from_text(row.optional_text());
  m.ai_accessible = row.int64() != 0;
  m.created_at = row.int64();
  m.updated_at = row.int64();
  m.last_accessed = row.optional_int64();
  m.expires_at = row.optional_int64();
  m.notes = row.optional_text().value_or("");
  m.icon = row.optional_text();
  m.origin = origin_from_text(row.optional_text().value_or("human"));
  m.kind = kind_from_text(kind).value_or(SecretKind::Generic);
  return row.finish(std::move(m));
}

core::Result<Project> map_project_row(const Statement& stmt) {
  Row row(stmt);
  Project p;
  p.id = row.text();
  p.name = row.text();
  p.path = row.optional_text();
  p.color = row.text();
  p.created_at = row.int64();
  return row.finish(std::move(p));
}

core::Result<AuditEntry> map_audit_row(const Statement& stmt) {
  Row row(stmt);
  AuditEntry e;
  e.id = row.int64();
  e.secret_id = row.optional_text();
  e.secret_name = row.text();
  e.action = row.text();
  e.caller = row.text();
  e.agent_id = row.optional_text();
  e.timestamp = row.int64();
  return row.finish(std::move(e));
}

}  // namespace

core::Result<MetadataDb> MetadataDb::open(const std::filesystem::path& path) {
  auto db = core::sqlite::open_store({
      .path = path,
      // Nothing but the vault opens this file, and the vault through this
      // one connection: kept to itself, the log's index lives in the process
      // rather than in a shared -shm file, and a read of a secret with its
      // audit row takes no file locks (six fcntl a read before). A second
      // vault started on the same directory fails its open, busy, after the
      // time-out instead of sharing the file.
      .exclusive = true,
      // A commit appends to the log and syncs it once, where the rollback
      // journal (which older files kept, and which they leave on their first
      // open here) took five syncs and a file made and removed. Closing the
      // last connection folds the log back into the file, so a directory
      // left behind by a move holds its whole database in metadata.db.
      .journal_mode = "WAL",
      // An answered change survives a power cut, not only a killed process.
      // Only reads are recorded more lightly (record_read).
      .synchronous = "FULL",
      // Cascades and the refusal of unknown ids rest on foreign-key enforcement.
      .foreign_keys = true,
      // The one connection, used under the manager's lock: a commit's log
      // frames leave in one write, and the connection takes no locks of its own.
      .writer = true,
      .schema = kSchema,
      // Columns added after the first release.
      .migrations = {core::sqlite::add_column("secret_items", "icon", "TEXT"),
                     core::sqlite::add_column("secret_items", "origin", "TEXT DEFAULT 'human'")},
  });
  if (!db) return std::unexpected(db.error());
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return core::fail(path.string() + ": " + std::strerror(errno));
  return MetadataDb(std::move(*db), st.st_dev, st.st_ino);
}

bool MetadataDb::is_open_at(const std::filesystem::path& path) const {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

core::Result<std::vector<SecretMetadata>> MetadataDb::list_secrets() {
  return db_.rows(map_secret_row, "SELECT " SECRET_COLUMNS " FROM secret_items ORDER BY name");
}

core::Result<std::vector<std::string>> MetadataDb::agent_secret_ids() {
  // An origin the vault does not know reads as human, as map_secret_row reads it.
  return db_.rows([](const Statement& s) { return s.column_text(0); },
                  "SELECT id FROM secret_items WHERE ai_accessible != 0 OR origin IN ('claude', 'shared')");
}

core::Result<std::optional<SecretMetadata>> MetadataDb::get_secret_by_id(std::string_view id) {
  return db_.first_row(map_secret_row, "SELECT " SECRET_COLUMNS " FROM secret_items WHERE id=?1", id);
}

core::Result<std::optional<SecretMetadata>> MetadataDb::get_secret_by_name(std::string_view name) {
  return db_.first_row_cached(map_secret_row, "SELECT " SECRET_COLUMNS " FROM secret_items WHERE name=?1", name);
}

core::Status MetadataDb::insert_secret(const SecretMetadata& m) {
  return db_.run("INSERT INTO secret_items (" SECRET_COLUMNS ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                 m.id, m.name, to_text(m.kind), tags_to_text(m.tags), m.ai_accessible ? 1 : 0, m.created_at,
                 m.updated_at, m.last_accessed, m.expires_at, m.notes, m.icon, to_text(m.origin));
}

core::Status MetadataDb::update_secret(const SecretMetadata& m) {
  return db_.run(
      "UPDATE secret_items SET name=?2, kind=?3, tags=?4, ai_accessible=?5, updated_at=?6, last_accessed=?7, "
      "expires_at=?8, notes=?9, icon=?10, origin=?11 WHERE id=?1",
      m.id, m.name, to_text(m.kind), tags_to_text(m.tags), m.ai_accessible ? 1 : 0, m.updated_at, m.last_accessed,
      m.expires_at, m.notes, m.icon, to_text(m.origin));
}

core::Status MetadataDb::touch_secret(std::string_view id, std::int64_t time) {
  return db_.run_cached("UPDATE secret_items SET last_accessed=?2 WHERE id=?1", id, time);
}

core::Status MetadataDb::delete_secret(std::string_view id) {
  return db_.run("DELETE FROM secret_items WHERE id=?1", id);
}

core::Status MetadataDb::forget_secret(std::string_view id) {
  return transaction([&]() -> core::Status {
    if (auto deleted = delete_secret(id); !deleted) return deleted;
    return db_.run("DELETE FROM audit_log WHERE secret_id=?1", id);
  });
}

core::Result<std::vector<SecretMetadata>> MetadataDb::list_secrets_for_project(std::string_view project_id) {
  return db_.rows(map_secret_row,
                  "SELECT " SECRET_COLUMNS_S " FROM secret_items s JOIN secret_projects sp ON sp.secret_id = s.id "
                  "WHERE sp.project_id = ?1 ORDER BY s.name",
                  project_id);
}

core::Result<std::vector<SecretMetadata>> MetadataDb::list_secrets_filtered(std::optional<std::string_view> project_id) {
  if (!project_id) return list_secrets();
  if (*project_id == kGlobalProject)
    return db_.rows(map_secret_row,
                    "SELECT " SECRET_COLUMNS_S
                    " FROM secret_items s LEFT JOIN secret_projects sp ON sp.secret_id = s.id "
                    "WHERE sp.project_id IS NULL ORDER BY s.name");
  return list_secrets_for_project(*project_id);
}

core::Result<std::vector<Project>> MetadataDb::list_projects() {
  return db_.rows(map_project_row, "SELECT id, name, path, color, created_at FROM projects ORDER BY name");
}

core::Result<std::optional<Project>> MetadataDb::get_project_by_id(std::string_view id) {
  return db_.first_row(map_project_row, "SELECT id, name, path, color, created_at FROM projects WHERE id=?1", id);
}

core::Result<std::vector<Project>> MetadataDb::get_projects_for_secret(std::string_view secret_id) {
  return db_.rows(map_project_row,
                  "SELECT " PROJECT_COLUMNS_P " FROM projects p JOIN secret_projects sp ON sp.project_id = p.id "
                  "WHERE sp.secret_id = ?1 ORDER BY p.name",
                  secret_id);
}

core::Status MetadataDb::insert_project(const Project& p) {
  return db_.run("INSERT INTO projects (id, name, path, color, created_at) VALUES (?1, ?2, ?3, ?4, ?5)", p.id, p.name,
                 p.path, p.color, p.created_at);
}

core::Status MetadataDb::update_project(const Project& p) {
  return db_.run("UPDATE projects SET name=?2, path=?3, color=?4 WHERE id=?1", p.id, p.name, p.path, p.color);
}

core::Status MetadataDb::delete_project(std::string_view id) {
  return db_.run("DELETE FROM projects WHERE id=?1", id);
}

core::Status MetadataDb::assign_secret_to_project(std::string_view secret_id, std::string_view project_id) {
  return db_.run("INSERT OR IGNORE INTO secret_projects (secret_id, project_id) VALUES (?1, ?2)", secret_id,
                 project_id);
}

core::Status MetadataDb::unassign_secret_from_project(std::string_view secret_id, std::string_view project_id) {
  return db_.run("DELETE FROM secret_projects WHERE secret_id=?1 AND project_id=?2", secret_id, project_id);
}

core::Result<std::vector<std::pair<std::string, std::string>>> MetadataDb::list_all_assignments() {
  auto read = [](const Statement& stmt) -> core::Result<std::pair<std::string, std::string>> {
    Row row(stmt);
    std::pair<std::string, std::string> pair;
    pair.first = row.text();
    pair.second = row.text();
    return row.finish(std::move(pair));
  };
  return db_.rows(read, "SELECT secret_id, project_id FROM secret_projects");
}

core::Status MetadataDb::log_audit(std::optional<std::string_view> secret_id, std::string_view secret_name,
                                   std::string_view action, std::string_view caller,
                                   std::optional<std::string_view> agent_id, std::int64_t time) {
  return db_.run_cached(
      "INSERT INTO audit_log (secret_id, secret_name, action, caller, agent_id, timestamp) VALUES (?1, ?2, ?3, ?4, "
      "?5, ?6)",
      secret_id, secret_name, action, caller, agent_id, time);
}

core::Status MetadataDb::record_read(const SecretMetadata& read, std::string_view action, std::string_view caller,
                                     std::optional<std::string_view> agent_id, std::int64_t time) {
  // A row already read this second keeps its time: the same value written
  // again cost every read one more statement.
  if (read.last_accessed != time)
    if (auto touched = touch_secret(read.id, time); !touched) return touched;
  return log_audit(read.id, read.name, action, caller, agent_id, time);
}

core::Result<std::vector<AuditEntry>> MetadataDb::list_audit_log(std::int64_t limit) {
  return db_.rows(map_audit_row,
                  "SELECT id, secret_id, secret_name, action, caller, agent_id, timestamp FROM audit_log "
                  "ORDER BY timestamp DESC LIMIT ?1",
                  limit);
}

}  // namespace lockmere
