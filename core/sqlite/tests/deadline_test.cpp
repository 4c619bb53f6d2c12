// A deadline on a connection's work: a statement still running once it has
// passed fails as interrupted, one that ends in time is untouched, and the
// connection is unbounded again after it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/sqlite/deadline.hpp"
#include "core/testing/temp_env.hpp"

namespace core::sqlite {
namespace {

using namespace std::chrono_literals;

// A count that takes a few hundred thousand steps of SQLite's machine.
constexpr const char* kLongCount =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) SELECT count(*) FROM n";

TEST(SqliteDeadline, EndsAStatementStillRunningOnceItHasPassed) {
  testing::TempDir dir;
  auto db = Database::open(dir.path() / "d.db", OpenMode::read_write_create);
  ASSERT_TRUE(db) << db.error().message();
  struct Case {
    const char* name;
    std::int64_t step;  // ms the clock moves each time it is read
    bool passed;
  } const cases[] = {
      {"in time", 0, false},
      {"past the limit after a few looks", 300, true},
      {"past it at the first look", 5000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::TickingClock clock(c.step);
    {
      Deadline deadline(*db, clock, 1000ms);
      auto count = db->first_row(only_int64, kLongCount);
      EXPECT_EQ(deadline.passed(), c.passed);
      if (c.passed) {
        ASSERT_FALSE(count);
        EXPECT_EQ(count.error().message(), "interrupted");
      } else {
        ASSERT_TRUE(count) << count.error().message();
        EXPECT_EQ(*count, 100000);
      }
    }
    // The deadline's end leaves the connection unbounded.
    auto again = db->first_row(only_int64, kLongCount);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(*again, 100000);
  }
}

}  // namespace
}  // namespace core::sqlite
