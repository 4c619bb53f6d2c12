#include "hub/server/retention.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "core/base/files.hpp"
#include "core/sqlite/database.hpp"
#include "core/testing/temp_env.hpp"

namespace pellmoor::server {
namespace {

constexpr std::int64_t kNow = 1'800'000'000'000;

class Retention : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = core::sqlite::Database::open(dir.path() / "gwk_events.db", core::sqlite::OpenMode::read_write_create);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, timestamp INTEGER NOT NULL);"
                         "CREATE TABLE drovel_tasks (task_id TEXT PRIMARY KEY, updated_at INTEGER NOT NULL);"));
    // Exactly at the one-day cut-off, one millisecond older, and a week old.
    for (std::int64_t ts : {kNow, kNow - kDayMs, kNow - kDayMs - 1, kNow - 7 * kDayMs})
      ASSERT_TRUE(db->run("INSERT INTO events (timestamp) VALUES (?1)", ts));
    // As old as a row can be here, so it would be the first to go if the purge also touched tasks.
    ASSERT_TRUE(db->run("INSERT INTO drovel_tasks VALUES ('old', 0)"));
  }

  void settings(const std::string& text) {
    ASSERT_TRUE(core::files::write_atomic(dir.path() / "settings.json", text, 0644));
  }

  // Opens its own read-only connection on each call, so it sees what the purge has committed to
  // the file.
  std::int64_t count(const char* table) {
    auto db = core::sqlite::Database::open(dir.path() / "gwk_events.db", core::sqlite::OpenMode::read_only);
    auto q = db->query(std::string("SELECT count(*) FROM ") + table);
    return q->first([](const core::sqlite::Statement& s) { return s.column_int64(0); }).value().value();
  }

  core::testing::TempDir dir;
  core::ManualClock clock{kNow};
};

TEST_F(Retention, SettingsThatKeepEverything) {
  // Covers a missing file, text that is no JSON or no object, zero, wrong types, a fraction, a
  // negative number, 2^32 and an absent key.
  for (const char* text : {"", "not json", "[]", R"({"retention_days":0})", R"({"retention_days":"1"})",
                           R"({"retention_days":1.5})", R"({"retention_days":-1})", R"({"retention_days":4294967296})",
                           R"({"agent_ports":{}})"}) {
    // The empty entry writes no file; it has to come first, since later entries leave
    // settings.json behind.
    if (*text) settings(text);
    // An empty result means that no purge took place, unlike 0, which means one ran and found
    // nothing to delete.
    EXPECT_EQ(purge_old_events(dir.path(), clock), std::nullopt) << text;
    EXPECT_EQ(count("events"), 4) << text;
  }
}

// Each pass that deleted something is told, once; one that deleted nothing is not.
TEST_F(Retention, DeletesStrictlyOlderThanTheCutoffAndLogsOnce) {
  settings(R"({"agent_ports":{},"retention_days":1})");
  int told = 0;
  const Purged purged = [&] { ++told; };
  ::testing::internal::CaptureStdout();
  // The cut-off is kNow - kDayMs. The rows at kNow and exactly at the cut-off stay; the one a
  // millisecond older and the week-old one go.
  EXPECT_EQ(purge_old_events(dir.path(), clock, purged), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[retention] purged 2 events older than 1d\n");
  EXPECT_EQ(count("events"), 2);
  EXPECT_EQ(count("drovel_tasks"), 1);  // only events are purged
  EXPECT_EQ(told, 1);

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(purge_old_events(dir.path(), clock, purged), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // nothing deleted, nothing said
  EXPECT_EQ(told, 1);

  clock.advance(1);  // the event exactly at the cut-off is now older
  EXPECT_EQ(purge_old_events(dir.path(), clock, purged), 1);
  EXPECT_EQ(told, 2);
}

TEST_F(Retention, FailedDeleteIsLogged) {
  settings(R"({"retention_days":1})");
  {
    // The inner scope closes this connection before the purge opens the file.
    auto db = core::sqlite::Database::open(dir.path() / "gwk_events.db", core::sqlite::OpenMode::read_write_create);
    ASSERT_TRUE(db->exec("DROP TABLE events"));
  }
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(purge_old_events(dir.path(), clock), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[retention] purge error: no such table: events\n");
}

TEST_F(Retention, ReadsTheSettingAfreshEachPass) {
  settings(R"({"retention_days":7})");
  std::vector<std::int64_t> delays;
  std::function<void()> due;
  // In place of a timer, the callback records the delay and keeps the task, so the test decides
  // when the next pass runs.
  run_retention(dir.path(), clock, [&](std::chrono::milliseconds d, std::function<void()> task) {
    delays.push_back(d.count());
    due = std::move(task);
  });
  ASSERT_EQ(delays, (std::vector<std::int64_t>{0}));  // the first pass at once
  // The task schedules its successor, which assigns due while the task is still running. Moving it
  // out first keeps the running function from being overwritten.
  std::exchange(due, nullptr)();
  EXPECT_EQ(count("events"), 4);  // the week-old event sits exactly at the cut-off
  settings(R"({"retention_days":1})");
  std::exchange(due, nullptr)();
  EXPECT_EQ(count("events"), 2);
  EXPECT_EQ(delays, (std::vector<std::int64_t>{0, kDayMs, kDayMs}));  // each a day after the previous
}

}  // namespace
}  // namespace pellmoor::server
