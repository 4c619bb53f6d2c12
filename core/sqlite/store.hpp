#pragma once
// Opening a store: one description of the file, its connection settings, its
// schema and the migrations that bring older files forward, so every store of
// the suite opens the same way (WAL, busy time-out 5000 ms, owner-only files).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/sqlite/database.hpp"

namespace core::sqlite {

// One change to an older file. Its number is its place in the list, from 1;
// the highest one applied is kept in `PRAGMA user_version`, so it runs once.
struct Migration {
  std::string name;  // names the change in the error text
  std::string sql;   // one or more statements, run in one transaction with the version bump
  // A query that yields a row when the change is there already (the schema of
  // a fresh file has it, or a file from before versions were recorded): then
  // only the version is recorded.
  std::string done_when;
  // A change that SQL alone cannot make (rows rewritten by the program's own
  // rules), run after `sql` in the same transaction.
  std::function<Status(Database&)> step;
};

// Adds a column to an existing table, unless the table has it already.
Migration add_column(std::string_view table, std::string_view column, std::string_view declaration);

struct StoreOptions {
  std::filesystem::path path;
  // The database and its -wal, -shm and -journal files have this mode from
  // their first byte; an existing file with another mode is set to it.
  mode_t file_mode = 0600;
  // A read-only open creates and changes nothing: no file modes, journal
  // mode, schema or migrations (the connection's own settings still apply).
  OpenMode mode = OpenMode::read_write_create;
  std::chrono::milliseconds busy_timeout{5000};
  // The connection keeps the file to itself while it is open: the log's
  // index lives in the process (no -shm file is made) and a transaction
  // takes no file locks. Any other connection, in this process or another,
  // waits its busy time-out and fails with SQLite's "database is locked".
  // For a file that only one connection ever uses.
  bool exclusive = false;
  std::optional<std::string> journal_mode = "WAL";  // none: the file keeps the one it has
  std::optional<std::string> synchronous;           // none: SQLite's default
  bool foreign_keys = false;
  // For a store's one writer, used by one thread at a time: a commit's log
  // frames leave in one write (batched_log.hpp), and the connection takes
  // no locks of its own. Readers need nothing of it.
  bool writer = false;
  // Statements run on every open, so they must leave an existing store as it
  // is (CREATE ... IF NOT EXISTS); they describe the current layout.
  std::string_view schema;
  std::vector<Migration> migrations;
  // Outer texts that replace the step's own text of a failure, with SQLite's
  // error as the direct cause: for stores whose callers know these texts.
  // `open_failure` covers the file and the connection, `setup_failure` the
  // pragmas, the schema and the migrations. Empty: the step's own text.
  std::string open_failure;
  std::string setup_failure;
};

// Opens the store and sets it up in this order: file modes, file and
// connection, busy time-out, exclusive locking, journal mode, synchronous,
// foreign keys, schema, migrations. The error text names the step that
// failed and the file; its cause is SQLite's (or the system's) error.
Result<Database> open_store(const StoreOptions& options);

}  // namespace core::sqlite
