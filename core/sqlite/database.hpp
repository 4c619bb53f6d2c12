#pragma once
// One SQLite connection, closed when its owner lets it go.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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
  // `vfs` names the file layer (SQLite's default when null). A connection
  // that `one_thread` uses at a time takes no locks of its own.
  static Result<Database> open(const std::filesystem::path& path, OpenMode mode, mode_t file_mode = 0600,
                               const char* vfs = nullptr, bool one_thread = false);

  // Runs a batch of statements separated by semicolons.
  Status exec(std::string_view sql);
  // How long a statement waits for another connection's lock before failing busy.
  Status set_busy_timeout(std::chrono::milliseconds timeout);
  // Hands an int file control to the main database's file layer (e.g.
  // kUnsyncedCommits); one the layer does not know fails.
  Status file_control(int op, int value);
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
    return run_to_end(*stmt);
  }
  // Like run, with the statement prepared once per connection and kept for
  // the next call: for statements a store runs many times a second.
  template <class... Values>
  Status run_cached(std::string_view sql, const Values&... values) {
    return run_cached_bound(sql, [&](Statement& stmt) { return stmt.bind_all(values...); });
  }
  // Like run_cached, with the values bound by `bind` (a function of the
  // statement returning a Status), e.g. many rows' values in a loop.
  template <class Bind>
  Status run_cached_bound(std::string_view sql, Bind bind) {
    auto stmt = cached(sql);
    if (!stmt) return std::unexpected(stmt.error());
    Status ran = (*stmt)->bind_borrowed(bind);
    if (ran) ran = run_to_end(**stmt);
    (*stmt)->clear();  // ends the statement now, before the values it borrowed; a failure was answered by the step
    return ran;
  }
  // Like first_row, with the statement kept as run_cached keeps it.
  template <class Read, class... Values>
  auto first_row_cached(Read read, std::string_view sql, const Values&... values)
      -> decltype(std::declval<Statement&>().first(read)) {
    auto stmt = cached(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = (*stmt)->bind_borrowed([&](Statement& s) { return s.bind_all(values...); }); !bound) {
      (*stmt)->clear();
      return std::unexpected(bound.error());
    }
    auto row = (*stmt)->first(read);
    (*stmt)->clear();
    return row;
  }
  // Like each (see Statement::each) over the rows of `sql`, with the
  // statement kept as run_cached keeps it; it is reset at the end, also when
  // `visit` stopped early, so no read stays open on the connection.
  template <class Read, class Visit, class... Values>
  Status each_cached(Read read, Visit visit, std::string_view sql, const Values&... values) {
    auto stmt = cached(sql);
    if (!stmt) return std::unexpected(stmt.error());
    Status walked = (*stmt)->bind_borrowed([&](Statement& s) { return s.bind_all(values...); });
    if (walked) walked = (*stmt)->each(read, visit);
    (*stmt)->clear();
    return walked;
  }
  // Calls `hook` after each commit to the write-ahead log with the pages the
  // log then holds. It replaces SQLite's automatic checkpoints.
  void on_log_commit(std::function<void(int log_pages)> hook);
  // Has SQLite ask `stop` every `steps` virtual-machine steps of a statement
  // on this connection; when it answers true the statement fails as
  // interrupted. An empty `stop` asks nothing any more.
  void on_progress(int steps, std::function<bool()> stop);
  // False outside a transaction, also after SQLite rolled one back by itself
  // (a full disk, an I/O error).
  bool in_transaction() const;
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

  static Status run_to_end(Statement& stmt);
  // The kept statement for `sql`, reset and ready to bind.
  Result<Statement*> cached(std::string_view sql);

  struct Close {
    void operator()(sqlite3* db) const;
  };
  // Looked up by the caller's text as it is, without a copy of it.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Cache = std::unordered_map<std::string, Statement, TextHash, std::equal_to<>>;
  explicit Database(sqlite3* db) : db_(db), cache_(std::make_unique<Cache>()) {}

  friend Status add_fts5_snippet(Database& db);

  // Where SQLite finds the commit and progress hooks, which stay put when the
  // connection moves; declared first, so they outlive the connection.
  std::unique_ptr<std::function<void(int)>> log_hook_;
  std::unique_ptr<std::function<bool()>> progress_;
  std::unique_ptr<sqlite3, Close> db_;
  // Declared after the connection, so its statements are finalized first.
  std::unique_ptr<Cache> cache_;
};

}  // namespace core::sqlite
