#pragma once
// One SQLite connection, closed when its owner lets it go.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "core/base/error.hpp"
#include "core/sqlite/statement.hpp"

struct sqlite3;

namespace core::sqlite {

enum class OpenMode {
  read_write_create,  // the file is created when missing
  read_only,
};

class Database {
 public:
  // On a create the file is made first with `file_mode`, so it never exists
  // wider; SQLite gives its -wal and -shm files the mode of the database file.
  static Result<Database> open(const std::filesystem::path& path, OpenMode mode, mode_t file_mode = 0600);

  // Runs a batch of statements separated by semicolons.
  Status exec(std::string_view sql);
  // How long a statement waits for another connection's lock before failing busy.
  Status set_busy_timeout(std::chrono::milliseconds timeout);
  Result<Statement> prepare(std::string_view sql);
  // Prepares `sql` and binds the values to its parameters 1, 2, ...
  template <class... Values>
  Result<Statement> query(std::string_view sql, const Values&... values) {
    auto stmt = prepare(sql);
    if (!stmt) return stmt;
    if (auto bound = stmt->bind_all(values...); !bound) return std::unexpected(bound.error());
    return stmt;
  }
  // Every row of `sql`, each read by `read` (see Statement::collect).
  template <class Read, class... Values>
  auto rows(Read read, std::string_view sql, const Values&... values) {
    return with_query([&](Statement& stmt) { return stmt.collect(read); }, sql, values...);
  }
  // The first row of `sql` read by `read`, or none (see Statement::first).
  template <class Read, class... Values>
  auto first_row(Read read, std::string_view sql, const Values&... values) {
    return with_query([&](Statement& stmt) { return stmt.first(read); }, sql, values...);
  }
  // Prepares, binds and runs `sql` to its end, discarding any rows.
  template <class... Values>
  Status run(std::string_view sql, const Values&... values) {
    auto stmt = query(sql, values...);
    if (!stmt) return std::unexpected(stmt.error());
    for (;;) {
      auto more = stmt->step();
      if (!more) return std::unexpected(more.error());
      if (!*more) return {};
    }
  }
  // The row id of the latest successful INSERT on this connection.
  std::int64_t last_insert_rowid() const;
  // The rows changed by the latest INSERT, UPDATE or DELETE on this connection.
  std::int64_t changes() const;

 private:
  // `use` of the statement for `sql` with the values bound, or the failure to make it.
  template <class Use, class... Values>
  auto with_query(Use use, std::string_view sql, const Values&... values)
      -> decltype(use(std::declval<Statement&>())) {
    auto stmt = query(sql, values...);
    if (!stmt) return std::unexpected(stmt.error());
    return use(*stmt);
  }

  struct Close {
    void operator()(sqlite3* db) const;
  };
  explicit Database(sqlite3* db) : db_(db) {}

  std::unique_ptr<sqlite3, Close> db_;
};

}  // namespace core::sqlite
