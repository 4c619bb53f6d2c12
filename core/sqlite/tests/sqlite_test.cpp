/*
 * Runs the Database and Statement wrappers against real SQLite files: creation and file mode,
 * error texts, waiting for a lock, values bound to cached statements, and typed column reads. Each
 * test makes its own temporary directory first and its connections after it, so the connections
 * close before the directory goes. Failures come back as values, which the tests check before they
 * use a result. Several expected messages are SQLite's own wording, so the wrapper has to hand
 * them on unchanged.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/sqlite/database.hpp"
#include "core/testing/temp_env.hpp"

namespace core::sqlite {
namespace {

using namespace std::chrono_literals;

// A fatal ASSERT needs a function returning void, so this helper throws instead. The caller gets
// the open connection itself and owns it.
Database open_rw(const std::filesystem::path& path) {
  auto db = Database::open(path, OpenMode::read_write_create);
  if (!db) throw std::runtime_error(db.error().chain());  // fails the test that asked
  return std::move(*db);
}

TEST(SqliteDatabase, CreateMakesAnOwnerOnlyFileAndReadOnlyNeverCreates) {
  testing::TempDir dir;
  const auto missing = dir.path() / "none.db";
  auto ro = Database::open(missing, OpenMode::read_only);
  ASSERT_FALSE(ro);
  EXPECT_EQ(ro.error().message(), "unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(missing));

  const auto path = dir.path() / "a.db";
  auto db = open_rw(path);
  EXPECT_EQ(testing::file_mode(path), 0600u);
  ASSERT_TRUE(db.exec("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('x'); INSERT INTO t VALUES ('y');"));
  // Rowids of a new table count from 1, so 'x' has 1 and 'y' has 2.
  EXPECT_EQ(db.last_insert_rowid(), 2);

  auto reader = Database::open(path, OpenMode::read_only);
  ASSERT_TRUE(reader);
  auto refused = reader->exec("INSERT INTO t VALUES ('z')");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "attempt to write a readonly database");
}

TEST(SqliteDatabase, ErrorsCarrySqlitesMessage) {
  testing::TempDir dir;
  auto db = open_rw(dir.path() / "a.db");
  auto bad = db.prepare("SELECT v FROM missing");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "no such table: missing");

  ASSERT_TRUE(db.exec("CREATE TABLE t (k TEXT PRIMARY KEY)"));
  auto insert = db.prepare("INSERT INTO t VALUES (?1)");
  ASSERT_TRUE(insert);
  ASSERT_TRUE(insert->bind_text(1, "k"));
  ASSERT_TRUE(insert->step());
  // The reset keeps the bound "k", so the next step inserts the same key again. A cleared
  // parameter would be NULL, which SQLite accepts repeatedly in a TEXT primary key, and no
  // constraint would fail.
  ASSERT_TRUE(insert->reset());
  auto again = insert->step();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "UNIQUE constraint failed: t.k");
  EXPECT_FALSE(insert->bind_text(2, "out of range"));
}

TEST(SqliteDatabase, BusyTimeoutWaitsThenFails) {
  testing::TempDir dir;
  const auto path = dir.path() / "a.db";
  auto holder = open_rw(path);
  // BEGIN IMMEDIATE takes the write lock at once, and the open transaction holds it until the
  // COMMIT below.
  ASSERT_TRUE(holder.exec("CREATE TABLE t (v INTEGER); BEGIN IMMEDIATE; INSERT INTO t VALUES (1);"));

  auto other = open_rw(path);
  ASSERT_TRUE(other.set_busy_timeout(200ms));
  const auto start = std::chrono::steady_clock::now();
  auto blocked = other.exec("INSERT INTO t VALUES (2)");
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message(), "database is locked");
  // Only a lower bound, 50 ms under the time-out: a busy machine may wait longer, but an immediate
  // failure must not pass.
  EXPECT_GE(waited, 150ms);

  ASSERT_TRUE(holder.exec("COMMIT"));
  EXPECT_TRUE(other.exec("INSERT INTO t VALUES (2)"));
}

// Each stored kind read through each getter: only the matching kind (and NULL
// for the optional getters) reads; everything else is a conversion error.
// A kept statement borrows its texts for one run: the next run finds none of
// them, also where it binds fewer values, and each row holds its own text.
TEST(SqliteDatabase, ACachedStatementKeepsNoValueOfAnEarlierRun) {
  testing::TempDir dir;
  auto db = open_rw(dir.path() / "a.db");
  ASSERT_TRUE(db.exec("CREATE TABLE t (a TEXT, b TEXT)"));
  const char* insert = "INSERT INTO t (a, b) VALUES (?1, ?2)";
  {
    std::string a(40, 'a'), b(40, 'b');
    ASSERT_TRUE(db.run_cached(insert, a, b));
    // The new text is as long as the old one and overwrites it in place, so a row that still
    // pointed at the string would read back as x's.
    a.assign(40, 'x');  // the stored row keeps what was bound
  }
  // Binds only ?1. The string b is gone by now, so a binding left from the first run would point
  // at freed memory; the row has to hold NULL there.
  ASSERT_TRUE(db.run_cached(insert, std::string(40, 'c')));
  auto rows = db.rows([](const Statement& stmt) -> Result<std::string> {
    auto a = stmt.column_text(0);
    auto b = stmt.column_optional_text(1);
    if (!a || !b) return fail("unreadable row");
    return *a + "|" + b->value_or("NULL");
  }, "SELECT a, b FROM t ORDER BY rowid");
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<std::string>{std::string(40, 'a') + "|" + std::string(40, 'b'),
                                             std::string(40, 'c') + "|NULL"}));
}

TEST(SqliteStatement, GettersRefuseValuesOfTheWrongKind) {
  testing::TempDir dir;
  auto db = open_rw(dir.path() / "a.db");
  // One row with a value of each SQLite storage class: text, integer, NULL, real and blob.
  auto row = db.prepare("SELECT 'text', 42, NULL, 1.5, x'00'");
  ASSERT_TRUE(row);
  ASSERT_EQ(row->step(), true);

  struct Case {
    int column;
    std::optional<std::string> text;  // nullopt: column_text fails
    std::optional<std::int64_t> integer;
    bool reads_as_absent;  // NULL: the optional getters give nullopt
  } cases[] = {
      {0, "text", std::nullopt, false},
      {1, std::nullopt, 42, false},
      {2, std::nullopt, std::nullopt, true},
      {3, std::nullopt, std::nullopt, false},
      {4, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    auto text = row->column_text(c.column);
    auto integer = row->column_int64(c.column);
    ASSERT_EQ(text.has_value(), c.text.has_value());
    ASSERT_EQ(integer.has_value(), c.integer.has_value());
    if (text) {
      EXPECT_EQ(*text, *c.text);
    } else {
      EXPECT_TRUE(text.error().message().starts_with("conversion error")) << text.error().message();
    }
    if (integer) {
      EXPECT_EQ(*integer, *c.integer);
    }

    auto opt_text = row->column_optional_text(c.column);
    auto opt_integer = row->column_optional_int64(c.column);
    // Two levels of optional: the outer one tells whether the read succeeded, the inner one
    // whether there was a value. NULL in column 2 succeeds with an empty inner value, while 1.5 in
    // column 3 fails in both getters and is not cut to 1.
    EXPECT_EQ(opt_text.has_value(), c.text || c.reads_as_absent);
    EXPECT_EQ(opt_integer.has_value(), c.integer || c.reads_as_absent);
    if (c.reads_as_absent) {
      EXPECT_EQ(*opt_text, std::nullopt);
      EXPECT_EQ(*opt_integer, std::nullopt);
    }
  }
  EXPECT_EQ(row->step(), false);
}

}  // namespace
}  // namespace core::sqlite
