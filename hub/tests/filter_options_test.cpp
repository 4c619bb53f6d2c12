// The filter options kept in memory: read once, grown by commits, read again
// after a delete or a commit by another connection.

#include "hub/server/filter_options.hpp"

#include <gtest/gtest.h>

#include "core/sqlite/store.hpp"
#include "core/testing/temp_env.hpp"

namespace pellmoor::server {
namespace {

using core::json::Json;

class FilterOptionsTest : public ::testing::Test {
 protected:
  // A read of the store that counts itself and answers `stored`.
  FilterOptions::Read counted() {
    return [this]() -> core::Result<FilterLists> {
      ++reads_;
      if (during_read_) during_read_();
      return stored_;
    };
  }
  Json get() {
    auto got = options_.get(counted());
    EXPECT_TRUE(got) << got.error().chain();
    return got ? Json::parse(*got) : Json();
  }
  static Json lists(Json apps, Json sessions, Json types) {
    return {{"source_apps", apps}, {"session_ids", sessions}, {"hook_event_types", types}};
  }

  FilterOptions options_;
  FilterLists stored_;
  std::function<void()> during_read_;
  int reads_ = 0;
};

TEST_F(FilterOptionsTest, ReadOnceGrownByCommitsReadAgainAfterADelete) {
  stored_.add("app", "s1", "Stop");
  EXPECT_EQ(get(), lists({"app"}, {"s1"}, {"Stop"}));
  options_.add("app", "s0", "");
  options_.add("", "", "Start");
  EXPECT_EQ(get(), lists({"app"}, {"s0", "s1"}, {"Start", "Stop"}));
  EXPECT_EQ(reads_, 1);

  stored_ = {};
  options_.forget();
  EXPECT_EQ(get(), lists(Json::array(), Json::array(), Json::array()));
  EXPECT_EQ(reads_, 2);
}

TEST_F(FilterOptionsTest, CommitsDuringTheReadAreKeptAndADeleteThenIsNot) {
  // The snapshot was taken before this commit: its texts still show.
  during_read_ = [this] { options_.add("late", "", ""); };
  EXPECT_EQ(get()["source_apps"], Json({"late"}));
  during_read_ = nullptr;
  EXPECT_EQ(get()["source_apps"], Json({"late"}));
  EXPECT_EQ(reads_, 1);

  // A delete while reading: the answer is not kept.
  options_.forget();
  during_read_ = [this] { options_.forget(); };
  get();
  during_read_ = nullptr;
  get();
  EXPECT_EQ(reads_, 3);
}

TEST_F(FilterOptionsTest, OnlyTheFirstSessionsInOrderAreShown) {
  for (int i = 300; i < 600; ++i) stored_.add("", "s" + std::to_string(i), "");
  auto sessions = get()["session_ids"];
  ASSERT_EQ(sessions.size(), kFilterSessionLimit);
  EXPECT_EQ(sessions.front(), "s300");
  options_.add("", "s1", "");  // sorts first, pushes the last out
  sessions = get()["session_ids"];
  ASSERT_EQ(sessions.size(), kFilterSessionLimit);
  EXPECT_EQ(sessions.front(), "s1");
  EXPECT_EQ(sessions.back(), "s498");
}

TEST_F(FilterOptionsTest, ACommitByAnotherConnectionMakesTheListsBeReadAgain) {
  core::testing::TempDir dir;
  const auto path = dir.path() / "store.db";
  auto writer = core::sqlite::open_store({.path = path, .schema = "CREATE TABLE IF NOT EXISTS t (x)"});
  ASSERT_TRUE(writer);
  auto other = core::sqlite::open_store({.path = path, .journal_mode = std::nullopt});
  auto watch = core::sqlite::open_store({.path = path, .mode = core::sqlite::OpenMode::read_only});
  ASSERT_TRUE(other && watch);
  options_.watch(std::move(*watch));
  // Own changes before anything was read, then a delete by another.
  options_.own_change_begins();
  ASSERT_TRUE(writer->run("INSERT INTO t VALUES (0)"));
  options_.own_change_ended();
  ASSERT_TRUE(other->run("DELETE FROM t"));
  get();

  // The writer's own transactions and the checkpoints change nothing, also
  // for a read that comes while one is under way.
  options_.own_change_begins();
  ASSERT_TRUE(writer->run("INSERT INTO t VALUES (1)"));
  get();
  options_.own_change_ended();
  get();
  options_.own_change_begins();
  ASSERT_TRUE(other->exec("PRAGMA wal_checkpoint(TRUNCATE)"));  // moves the counter too
  options_.own_change_ended();
  get();
  EXPECT_EQ(reads_, 1);

  ASSERT_TRUE(other->run("DELETE FROM t"));
  get();
  get();
  EXPECT_EQ(reads_, 2);
}

}  // namespace
}  // namespace pellmoor::server
