#include "core/sqlite/batched_log.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "core/sqlite/library.hpp"
#include "core/sqlite/store.hpp"
#include "core/testing/temp_env.hpp"
#include "core/testing/value_of.hpp"

namespace core::sqlite {
namespace {

namespace fs = std::filesystem;
using core::testing::value_of;

constexpr std::string_view kSchema = "CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v TEXT NOT NULL);";

// SQLite's default layer with its syncs counted, made the default before any
// test runs, so the batched layer (registered on first use) sits on it.
struct SyncCount {
  static SyncCount& get() {
    static SyncCount count;
    return count;
  }
  int log = 0;       // syncs of -wal files
  int database = 0;  // of the others
  sqlite3_vfs* under = nullptr;
  sqlite3_vfs vfs{};
  std::map<const sqlite3_io_methods*, sqlite3_io_methods> wrapped;  // by SQLite's own
  std::map<sqlite3_file*, std::pair<const sqlite3_io_methods*, bool>> files;  // SQLite's own, and whether a log

 private:
  SyncCount() {
    start_library();
    under = sqlite3_vfs_find(nullptr);
    vfs = *under;
    vfs.pNext = nullptr;
    vfs.zName = "sync-count";
    vfs.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
      auto& c = get();
      const int rc = c.under->xOpen(c.under, name, file, flags, out);
      if (rc != SQLITE_OK || file->pMethods == nullptr) return rc;
      const sqlite3_io_methods* real = file->pMethods;
      auto [it, made] = c.wrapped.try_emplace(real, *real);
      if (made)
        it->second.xSync = [](sqlite3_file* f, int sync_flags) {
          auto& count = get();
          const auto& [methods, is_log] = count.files.at(f);
          ++(is_log ? count.log : count.database);
          return methods->xSync(f, sync_flags);
        };
      c.files[file] = {real, (flags & SQLITE_OPEN_WAL) != 0};
      file->pMethods = &it->second;
      return SQLITE_OK;
    };
    sqlite3_vfs_register(&vfs, 1);
  }
};
const bool sync_count_installed = (SyncCount::get(), true);

struct Stores {
  core::testing::TempDir dir;
  fs::path path = dir.path() / "b.db";
  Database writer =
      value_of(open_store({.path = path, .synchronous = "NORMAL", .writer = true, .schema = kSchema}));
  Database reader = value_of(open_store({.path = path, .journal_mode = std::nullopt}));

  // What a reader on SQLite's own layer sees: rows, bytes, and the check.
  std::string seen() {
    auto rows = value_of(reader.first_row(only_int64, "SELECT count(*) FROM t"));
    auto bytes = value_of(reader.first_row(only_int64, "SELECT coalesce(sum(length(v)), 0) FROM t"));
    auto check = value_of(reader.first_row(only_text, "PRAGMA quick_check"));
    return std::to_string(rows.value_or(-1)) + " rows, " + std::to_string(bytes.value_or(-1)) + " bytes, " +
           check.value_or("?");
  }
  void insert(int rows, std::size_t size) {
    ASSERT_TRUE(writer.exec("BEGIN"));
    for (int i = 0; i < rows; ++i) ASSERT_TRUE(writer.run("INSERT INTO t (v) VALUES (?1)", std::string(size, 'x')));
    auto committed = writer.exec("COMMIT");
    ASSERT_TRUE(committed) << committed.error().chain();
  }
};

// Every commit is whole for a reader the moment it is made, whatever its
// shape: one row, many, more than the layer holds back, pages rewritten
// within a transaction, and a log started afresh after a truncating
// checkpoint by another connection.
TEST(BatchedLog, EveryCommitIsWholeForAReaderAtOnce) {
  Stores s;
  ASSERT_TRUE(s.writer.exec("PRAGMA wal_autocheckpoint=0"));
  struct Step {
    std::string name;
    std::function<void()> apply;
    std::string seen;
  } steps[] = {
      {"one row", [&] { s.insert(1, 10); }, "1 rows, 10 bytes, ok"},
      {"many small rows", [&] { s.insert(2000, 100); }, "2001 rows, 200010 bytes, ok"},
      {"more than is held back", [&] { s.insert(300, 40'000); }, "2301 rows, 12200010 bytes, ok"},
      {"pages rewritten in one transaction",
       [&] {
         ASSERT_TRUE(s.writer.exec("BEGIN"));
         for (int i = 0; i < 50; ++i) ASSERT_TRUE(s.writer.run("UPDATE t SET v = v || 'y' WHERE id <= 20"));
         ASSERT_TRUE(s.writer.exec("COMMIT"));
       },
       "2301 rows, 12201010 bytes, ok"},
      {"log truncated by another connection, then written again",
       [&] {
         ASSERT_TRUE(s.reader.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
         s.insert(10, 10);
       },
       "2311 rows, 12201110 bytes, ok"},
      {"a delete", [&] { ASSERT_TRUE(s.writer.run("DELETE FROM t WHERE id > 100")); }, "100 rows, 10910 bytes, ok"},
  };
  for (const auto& step : steps) {
    step.apply();
    EXPECT_EQ(s.seen(), step.seen) << step.name;
  }
  // And all of it is there for a new connection after the writer closed.
  s.writer = value_of(open_store({.path = s.path, .schema = kSchema}));
  auto reopened = value_of(open_store({.path = s.path, .journal_mode = std::nullopt}));
  EXPECT_EQ(value_of(reopened.first_row(only_int64, "SELECT count(*) FROM t")), 100);
}

// A log write that fails fails the commit that needed it: the reader keeps
// the state before it, and the writer commits again once writes succeed.
TEST(BatchedLog, AFailedLogWriteFailsItsCommitAndNothingElse) {
  Stores s;
  s.insert(10, 10);
  const std::string before = s.seen();
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = static_cast<rlim_t>(fs::file_size(s.path.string() + "-wal") + 100'000);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ASSERT_TRUE(s.writer.exec("BEGIN"));
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(s.writer.run("INSERT INTO t (v) VALUES (?1)", std::string(5'000, 'z')));
  EXPECT_FALSE(s.writer.exec("COMMIT"));
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  (void)s.writer.exec("ROLLBACK");
  EXPECT_EQ(s.seen(), before);
  s.insert(1, 10);
  EXPECT_EQ(s.seen(), "11 rows, 110 bytes, ok");
}

// Commits made while kUnsyncedCommits is set leave the log unsynced (the next
// synced commit takes them along); a checkpoint still syncs, and a database
// on SQLite's own layer refuses the control instead of ignoring it.
TEST(BatchedLog, UnsyncedCommitsLeaveOutOnlyTheCommitsSync) {
  core::testing::TempDir dir;
  const fs::path path = dir.path() / "s.db";
  Database db = value_of(open_store({.path = path, .synchronous = "FULL", .writer = true, .schema = kSchema}));
  ASSERT_TRUE(db.exec("PRAGMA wal_autocheckpoint=0"));
  auto& count = SyncCount::get();
  struct Step {
    std::string name;
    int unsynced;
    std::string sql;
    int log_syncs;
    bool database_synced;
  } steps[] = {
      {"a commit", 0, "INSERT INTO t (v) VALUES ('a')", 1, false},
      {"an unsynced commit", 1, "INSERT INTO t (v) VALUES ('b')", 0, false},
      {"another", 1, "INSERT INTO t (v) VALUES ('c')", 0, false},
      {"a checkpoint", 1, "PRAGMA wal_checkpoint(TRUNCATE)", 1, true},
      {"an unsynced commit that starts the log afresh", 1, "INSERT INTO t (v) VALUES ('d')", 1, false},
      {"a commit again", 0, "INSERT INTO t (v) VALUES ('e')", 1, false},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(db.file_control(kUnsyncedCommits, step.unsynced)) << step.name;
    const int log = count.log;
    const int database = count.database;
    ASSERT_TRUE(db.exec(step.sql)) << step.name;
    EXPECT_EQ(count.log - log, step.log_syncs) << step.name;
    EXPECT_EQ(count.database > database, step.database_synced) << step.name;
  }

  Database plain = value_of(Database::open(path, OpenMode::read_write_create));
  auto refused = plain.file_control(kUnsyncedCommits, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the file layer does not take file control " + std::to_string(kUnsyncedCommits));
}

}  // namespace
}  // namespace core::sqlite
