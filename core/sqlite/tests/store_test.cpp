#include "core/sqlite/store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/files.hpp"
#include "core/sqlite/transaction.hpp"
#include "core/testing/temp_env.hpp"
#include "core/testing/value_of.hpp"

namespace core::sqlite {
namespace {

namespace fs = std::filesystem;

using core::testing::value_of;

// The first column of the first row, through a connection of its own.
std::variant<std::int64_t, std::string> single(const fs::path& path, const std::string& sql) {
  auto db = value_of(Database::open(path, OpenMode::read_only));
  auto stmt = value_of(db.prepare(sql));
  if (!value_of(stmt.step())) throw std::runtime_error("no row for " + sql);
  if (auto number = stmt.column_int64(0)) return *number;
  return value_of(stmt.column_text(0));
}

std::int64_t count(const fs::path& path, const std::string& table) {
  return std::get<std::int64_t>(single(path, "SELECT count(*) FROM " + table));
}

std::int64_t version(const fs::path& path) { return std::get<std::int64_t>(single(path, "PRAGMA user_version")); }

// Whether `r` failed, and how.
template <class T>
Status outcome(const Result<T>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

class Store : public ::testing::Test {
 protected:
  StoreOptions options() const {
    return {.path = path_, .schema = "CREATE TABLE IF NOT EXISTS t (v TEXT NOT NULL);"};
  }

  testing::TempDir dir_;
  const fs::path path_ = dir_.path() / "store.db";
};

// Per-connection settings read back on the connection that the opener returns.
TEST_F(Store, FreshStoreHasItsSchemaAndSettings) {
  auto o = options();
  o.synchronous = "NORMAL";
  o.foreign_keys = true;
  auto db = value_of(open_store(o));
  ASSERT_TRUE(db.run("INSERT INTO t VALUES ('a')"));

  struct Case {
    const char* pragma;
    std::variant<std::int64_t, std::string> value;
  } cases[] = {
      {"PRAGMA journal_mode", std::string("wal")},
      {"PRAGMA synchronous", std::int64_t{1}},
      {"PRAGMA foreign_keys", std::int64_t{1}},
      {"PRAGMA busy_timeout", std::int64_t{5000}},
      {"PRAGMA user_version", std::int64_t{0}},
  };
  for (const auto& c : cases) {
    auto stmt = value_of(db.prepare(c.pragma));
    ASSERT_EQ(stmt.step(), true) << c.pragma;
    if (std::holds_alternative<std::string>(c.value)) {
      EXPECT_EQ(value_of(stmt.column_text(0)), std::get<std::string>(c.value)) << c.pragma;
    } else {
      EXPECT_EQ(value_of(stmt.column_int64(0)), std::get<std::int64_t>(c.value)) << c.pragma;
    }
  }
}

// Counting allocations takes a lock on every one; it must be off however
// SQLite is first reached (a writer looks its file layer up before opening).
TEST_F(Store, AllocationsAreNotCountedWhateverOpensFirst) {
  auto o = options();
  o.writer = true;
  auto db = value_of(open_store(o));
  ASSERT_TRUE(db.run("INSERT INTO t VALUES ('a')"));
  EXPECT_EQ(sqlite3_memory_used(), 0);
}

TEST_F(Store, ReopeningKeepsRowsAndAppliesEachMigrationOnce) {
  auto o = options();
  o.migrations = {{.name = "seed", .sql = "INSERT INTO t VALUES ('seeded')"}};
  {
    auto db = value_of(open_store(o));
    ASSERT_TRUE(db.run("INSERT INTO t VALUES ('mine')"));
  }
  EXPECT_EQ(version(path_), 1);
  ASSERT_TRUE(open_store(o));
  EXPECT_EQ(count(path_, "t"), 2);
  EXPECT_EQ(version(path_), 1);

  o.migrations.push_back({.name = "seed again", .sql = "INSERT INTO t VALUES ('later')"});
  ASSERT_TRUE(open_store(o));
  EXPECT_EQ(count(path_, "t"), 3);  // only the new one ran
  EXPECT_EQ(version(path_), 2);
}

// The failing migration's own changes are rolled back with it; the ones
// before it stay applied and recorded, and are not run again.
TEST_F(Store, FailingMigrationLeavesTheStoreAtItsOldVersion) {
  auto o = options();
  o.migrations = {{.name = "add a", .sql = "CREATE TABLE a (x)"},
                  {.name = "broken", .sql = "CREATE TABLE half (x); INSERT INTO missing VALUES (1)"}};
  auto failed = open_store(o);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "migrate " + path_.string() + " to version 2 (broken)");
  ASSERT_TRUE(failed.error().cause());
  EXPECT_EQ(failed.error().cause()->message(), "no such table: missing");
  EXPECT_EQ(version(path_), 1);
  EXPECT_EQ(count(path_, "sqlite_master WHERE name = 'half'"), 0);

  o.migrations[1].sql = "CREATE TABLE half (x)";
  ASSERT_TRUE(open_store(o)) << "migration 1 would fail if it ran again";
  EXPECT_EQ(version(path_), 2);

  // A step of the program's own runs after its SQL in the same transaction:
  // its failure undoes the SQL as well; once it passes it never runs again.
  int runs = 0;
  bool passes = false;
  o.migrations.push_back({.name = "rewrite", .sql = "CREATE TABLE b (x)", .step = [&](Database& db) -> Status {
                            ++runs;
                            if (auto seen = db.run("INSERT INTO b VALUES (1)"); !seen) return seen;
                            return passes ? Status{} : fail("rows unreadable");
                          }});
  failed = open_store(o);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "migrate " + path_.string() + " to version 3 (rewrite)");
  EXPECT_EQ(version(path_), 2);
  EXPECT_EQ(count(path_, "sqlite_master WHERE name = 'b'"), 0);
  passes = true;
  ASSERT_TRUE(open_store(o));
  ASSERT_TRUE(open_store(o));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(version(path_), 3);
  EXPECT_EQ(count(path_, "b"), 1);
}

// A column migration on a file that never recorded versions: an older file
// gains the column, written as the stores always wrote it; a file that has
// it (a current one, or a fresh one from the schema) only records the version.
TEST_F(Store, AddColumnRunsOnlyWhereTheColumnIsMissing) {
  struct Case {
    const char* name;
    const char* existing;  // the table before the open; none for a fresh file
    const char* schema;
  } cases[] = {
      {"older file", "CREATE TABLE w (id TEXT)", "CREATE TABLE IF NOT EXISTS w (id TEXT)"},
      {"current file", "CREATE TABLE w (id TEXT, port INTEGER)", "CREATE TABLE IF NOT EXISTS w (id TEXT, port INTEGER)"},
      {"fresh file", nullptr, "CREATE TABLE IF NOT EXISTS w (id TEXT, port INTEGER)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const auto path = dir.path() / "w.db";
    if (c.existing) {
      ASSERT_TRUE(value_of(Database::open(path, OpenMode::read_write_create)).exec(c.existing));
    }
    auto opened = open_store({.path = path, .schema = c.schema, .migrations = {add_column("w", "port", "INTEGER")}});
    ASSERT_TRUE(opened) << opened.error().chain();
    EXPECT_TRUE(opened->run("INSERT INTO w (id, port) VALUES ('x', 1)"));
    EXPECT_EQ(version(path), 1);
    EXPECT_EQ(std::get<std::string>(single(path, "SELECT sql FROM sqlite_master WHERE name = 'w'")),
              "CREATE TABLE w (id TEXT, port INTEGER)");
  }
}

// Each failure names its step and the file, SQLite's error as its cause;
// a caller's text for the phase replaces the step's.
TEST_F(Store, FailuresNameTheStep) {
  const auto garbage = dir_.path() / "garbage.db";
  ASSERT_TRUE(files::write_secret_file(garbage, std::string(4096, 'x')));
  const auto missing = dir_.path() / "missing.db";

  struct Case {
    const char* name;
    StoreOptions options;
    std::string message;
    std::string cause;
  } cases[] = {
      {"not a database", {.path = garbage}, "set journal_mode=WAL on " + garbage.string(), "file is not a database"},
      {"not a database, journal left alone",
       {.path = garbage, .journal_mode = std::nullopt, .schema = "CREATE TABLE IF NOT EXISTS t (v)"},
       "create the schema of " + garbage.string(), "file is not a database"},
      {"caller's text", {.path = garbage, .setup_failure = "create events schema"}, "create events schema",
       "file is not a database"},
      {"read-only, missing", {.path = missing, .mode = OpenMode::read_only}, "open " + missing.string(),
       "unable to open database file"},
      {"directory missing", {.path = dir_.path() / "none" / "a.db", .open_failure = "open DB at here"},
       "open DB at here", "create " + (dir_.path() / "none" / "a.db").string()},
      {"bad schema", {.path = dir_.path() / "a.db", .schema = "CREATE TABLE"}, "create the schema of " +
       (dir_.path() / "a.db").string(), "incomplete input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = open_store(c.options);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), c.message);
    ASSERT_TRUE(opened.error().cause());
    EXPECT_EQ(opened.error().cause()->message(), c.cause);
  }
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(testing::file_mode(garbage), 0600u);
}

// A read-only open sets nothing up and changes nothing, not even a version.
TEST_F(Store, ReadOnlyOpenWritesNothing) {
  ASSERT_TRUE(value_of(Database::open(path_, OpenMode::read_write_create)).exec("CREATE TABLE t (v TEXT)"));
  auto o = options();
  o.mode = OpenMode::read_only;
  o.schema = "CREATE TABLE other (v)";
  o.migrations = {{.name = "seed", .sql = "INSERT INTO t VALUES ('x')"}};
  auto db = value_of(open_store(o));
  EXPECT_EQ(version(path_), 0);
  EXPECT_EQ(count(path_, "t"), 0);
  EXPECT_EQ(std::get<std::string>(single(path_, "PRAGMA journal_mode")), "delete");
  auto refused = db.run("INSERT INTO t VALUES ('y')");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "attempt to write a readonly database");
}

// An exclusive store is the only connection its file has while it is open:
// every other one, whatever it asks, fails busy once its own time-out is
// out. It reads and writes as any store, through the writer's file layer
// too, without a -shm file, and a closed store folds its log back into the
// file, which then opens for anyone.
TEST_F(Store, ExclusiveStoreKeepsItsFileToItself) {
  auto o = options();
  o.exclusive = true;
  o.writer = true;
  o.synchronous = "FULL";
  constexpr auto kShort = std::chrono::milliseconds(20);
  {
    auto db = value_of(open_store(o));
    ASSERT_TRUE(db.run("INSERT INTO t VALUES ('a')"));
    ASSERT_TRUE(transaction(db, [&] { return db.run("INSERT INTO t VALUES ('b')"); }));
    EXPECT_EQ(value_of(db.first_row(only_int64, "SELECT count(*) FROM t")), 2);
    EXPECT_TRUE(fs::exists(path_.string() + "-wal"));
    EXPECT_FALSE(fs::exists(path_.string() + "-shm"));

    struct Case {
      const char* name;
      std::function<Status()> try_it;
      std::string message;  // the failing step's, when it is the store opener's
    } cases[] = {
        {"another store",
         [&] {
           auto other = options();
           other.busy_timeout = kShort;
           return outcome(open_store(other));
         },
         "set journal_mode=WAL on " + path_.string()},
        {"another exclusive store",
         [&] {
           auto other = o;
           other.busy_timeout = kShort;
           return outcome(open_store(other));
         },
         "set journal_mode=WAL on " + path_.string()},
        {"a plain reader",
         [&]() -> Status {
           auto other = value_of(Database::open(path_, OpenMode::read_only));
           value_of(other.set_busy_timeout(kShort));
           return outcome(other.first_row(only_int64, "SELECT count(*) FROM t"));
         },
         "database is locked"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      auto refused = c.try_it();
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().message(), c.message);
      EXPECT_EQ(refused.error().root_message(), "database is locked");
    }
    // The refused ones changed nothing.
    ASSERT_TRUE(db.run("INSERT INTO t VALUES ('c')"));
    EXPECT_EQ(value_of(db.first_row(only_int64, "SELECT count(*) FROM t")), 3);
  }
  EXPECT_FALSE(fs::exists(path_.string() + "-wal"));
  EXPECT_EQ(count(path_, "t"), 3);
  auto again = value_of(open_store(o));
  EXPECT_EQ(value_of(again.first_row(only_int64, "SELECT count(*) FROM t")), 3);
}

// A log that a connection of the shared kind left behind (its program was
// killed, or an older one ran the file), -shm file and all, is read by the
// exclusive store that opens the file next: nothing committed to it is lost.
TEST_F(Store, ExclusiveStoreReadsALogLeftBehind) {
  const auto left = dir_.path() / "left.db";
  {
    auto shared = value_of(open_store(options()));
    ASSERT_TRUE(shared.run("INSERT INTO t VALUES ('a'), ('b')"));
    // Copied while open, as a killed process leaves them: the log not yet folded in.
    for (const char* suffix : {"", "-wal", "-shm"})
      fs::copy_file(path_.string() + suffix, left.string() + suffix);
  }
  ASSERT_GT(fs::file_size(left.string() + "-wal"), 0u);
  auto o = options();
  o.path = left;
  o.exclusive = true;
  o.writer = true;
  {
    auto db = value_of(open_store(o));
    EXPECT_EQ(value_of(db.first_row(only_int64, "SELECT count(*) FROM t")), 2);
    ASSERT_TRUE(db.run("INSERT INTO t VALUES ('c')"));
  }
  EXPECT_EQ(count(left, "t"), 3);
}

// Under a umask that lets everything through, the database and its side
// files have the asked mode from their creation, and files left wider by an
// earlier program are narrowed.
TEST_F(Store, FilesHaveTheirModeWhateverTheUmask) {
  const auto wide = dir_.path() / "wide.db";
  ASSERT_TRUE(files::write_atomic(wide, "", 0644));
  ASSERT_TRUE(files::write_atomic(wide.string() + "-wal", "", 0666));

  // The connections stay open: the last one to close removes the side files.
  std::vector<Database> open;
  const mode_t saved = ::umask(0);
  for (const auto& [path, mode] : {std::pair{path_, 0600u}, {wide, 0600u}, {dir_.path() / "shared.db", 0640u}}) {
    auto db = open_store({.path = path, .file_mode = mode, .schema = "CREATE TABLE IF NOT EXISTS t (v TEXT)"});
    if (db && db->run("INSERT INTO t VALUES ('x')")) open.push_back(std::move(*db));
  }
  ::umask(saved);
  ASSERT_EQ(open.size(), 3u);

  struct Case {
    fs::path path;
    unsigned mode;
  } cases[] = {
      {path_, 0600},
      {path_.string() + "-wal", 0600},
      {path_.string() + "-shm", 0600},
      {wide, 0600},
      {wide.string() + "-wal", 0600},
      {dir_.path() / "shared.db", 0640},
      {dir_.path() / "shared.db-wal", 0640},
      {dir_.path() / "shared.db-shm", 0640},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(fs::exists(c.path)) << c.path;
    EXPECT_EQ(testing::file_mode(c.path), c.mode) << c.path;
  }
}

}  // namespace
}  // namespace core::sqlite
