/*
 * Wraps SQLite's C calls on one connection and turns their result codes into Status or Result with
 * SQLite's own message. A prepared statement goes to the caller or stays in a cache keyed by its
 * text. The hooks live on the heap, since SQLite keeps a bare pointer to each.
 */
#include "core/sqlite/database.hpp"

#include <sqlite3.h>

#include <string>

#include "core/base/files.hpp"
#include "core/sqlite/library.hpp"

namespace core::sqlite {

// The _v2 close waits for statements still open, so a Statement that outlives its Database keeps a
// live connection beneath it.
void Database::Close::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

Result<Database> Database::open(const std::filesystem::path& path, OpenMode mode, mode_t file_mode, const char* vfs,
                                bool one_thread) {
  start_library();
  int flags = SQLITE_OPEN_READONLY;
  if (mode == OpenMode::read_write_create) {
    if (auto made = files::ensure_file(path, file_mode); !made) return std::unexpected(made.error());
    flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  }
  if (one_thread) flags |= SQLITE_OPEN_NOMUTEX;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, vfs);
  Database db(raw);  // closes the handle that SQLite hands out even on failure
  if (rc != SQLITE_OK) return fail(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
  // Later calls return extended codes, such as 517 (SQLITE_BUSY_SNAPSHOT) for 5 (SQLITE_BUSY); the
  // low byte is the primary code.
  sqlite3_extended_result_codes(raw, 1);
  return db;
}

Status Database::exec(std::string_view sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_.get(), std::string(sql).c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  // Copied first, because the message is SQLite's memory and is freed next.
  std::string text = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return fail(std::move(text));
}

Status Database::set_busy_timeout(std::chrono::milliseconds timeout) {
  const int rc = sqlite3_busy_timeout(db_.get(), static_cast<int>(timeout.count()));
  if (rc != SQLITE_OK) return fail(sqlite3_errmsg(db_.get()));
  return {};
}

Status Database::file_control(int op, int value) {
  const int rc = sqlite3_file_control(db_.get(), "main", op, &value);
  if (rc == SQLITE_NOTFOUND) return fail("the file layer does not take file control " + std::to_string(op));
  if (rc != SQLITE_OK) return fail(sqlite3_errstr(rc));
  return {};
}

Result<Statement> Database::prepare(std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  Statement stmt(raw);
  if (rc != SQLITE_OK) return fail(sqlite3_errmsg(db_.get()));
  // SQLite reports success with no statement for blank or comment-only text.
  if (!raw) return fail("empty statement");
  return stmt;
}

Status Database::run_to_end(Statement& stmt) {
  for (;;) {
    auto more = stmt.step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
  }
}

// The pointer stays good as the cache grows, since an unordered_map does not move its elements on
// a rehash. Equal text yields the same statement, so a nested use of it would reset the outer one.
Result<Statement*> Database::cached(std::string_view sql) {
  if (auto it = cache_->find(sql); it != cache_->end()) {
    (void)it->second.reset();  // answers the previous run's failure, which was reported then
    return &it->second;
  }
  auto stmt = prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  return &cache_->emplace(std::string(sql), std::move(*stmt)).first->second;
}

void Database::on_log_commit(std::function<void(int log_pages)> hook) {
  log_hook_ = std::make_unique<std::function<void(int)>>(std::move(hook));
  sqlite3_wal_hook(
      db_.get(),
      [](void* hook, sqlite3*, const char*, int pages) {
        (*static_cast<std::function<void(int)>*>(hook))(pages);
        // Another code would make the committing statement report an error although its commit
        // stands.
        return SQLITE_OK;
      },
      log_hook_.get());
}

void Database::on_progress(int steps, std::function<bool()> stop) {
  if (!stop) {
    // SQLite drops its pointer to the function before the function is freed.
    sqlite3_progress_handler(db_.get(), 0, nullptr, nullptr);
    progress_.reset();
    return;
  }
  progress_ = std::make_unique<std::function<bool()>>(std::move(stop));
  sqlite3_progress_handler(
      db_.get(), steps, [](void* stop) { return (*static_cast<std::function<bool()>*>(stop))() ? 1 : 0; },
      progress_.get());
}

bool Database::in_transaction() const { return sqlite3_get_autocommit(db_.get()) == 0; }

std::int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_.get()); }

std::int64_t Database::changes() const { return sqlite3_changes64(db_.get()); }

}  // namespace core::sqlite
