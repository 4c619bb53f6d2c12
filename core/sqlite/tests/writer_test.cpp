#include "core/sqlite/writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/sqlite/store.hpp"
#include "core/testing/temp_env.hpp"
#include "core/testing/value_of.hpp"

namespace core::sqlite {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using core::testing::value_of;

// Holds the writer inside its group's transaction until opened, so the
// changes submitted meanwhile queue up for the next group.
class Gate final : public WriteJob {
 public:
  Status run(Database&) override {
    entered_.set_value();
    opened_.wait();
    return {};
  }
  void finish(Status) override {}
  void wait_entered() { entered_future_.wait(); }
  void open() { open_.set_value(); }

 private:
  std::promise<void> entered_;
  std::shared_future<void> entered_future_ = entered_.get_future().share();
  std::promise<void> open_;
  std::shared_future<void> opened_ = open_.get_future().share();
};

class WriterTest : public ::testing::Test {
 protected:
  fs::path path() const { return dir_.path() / "w.db"; }

  Database open(std::chrono::milliseconds busy = 5000ms) const {
    return value_of(open_store({.path = path(),
                                .busy_timeout = busy,
                                .schema = "CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v TEXT NOT NULL);"
                                          "CREATE TRIGGER IF NOT EXISTS refuse BEFORE INSERT ON t WHEN NEW.v = 'bad' "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END;"}));
  }

  std::unique_ptr<Writer> writer(Database db) {
    return std::make_unique<Writer>(std::move(db), WriterOptions{.after_transaction = [this](bool committed) {
                                     if (committed) ++commits_;
                                   }});
  }

  // Queues an insert of `v`; the future holds the outcome given after the commit.
  static std::future<Status> insert(Writer& w, std::string v) {
    auto promise = std::make_shared<std::promise<Status>>();
    auto outcome = promise->get_future();
    w.submit([v](Database& db) { return db.run_cached("INSERT INTO t (v) VALUES (?1)", v); },
             [promise](Status s) { promise->set_value(std::move(s)); });
    return outcome;
  }

  std::vector<std::string> stored() const {
    auto db = value_of(Database::open(path(), OpenMode::read_only));
    return value_of(db.rows(only_text, "SELECT v FROM t ORDER BY id"));
  }

  core::testing::TempDir dir_;
  std::atomic<int> commits_{0};
};

// Everything queued behind a running group commits in the next one; a change
// that fails is undone alone and its neighbours of the same group stay.
TEST_F(WriterTest, QueuedChangesCommitTogetherAndAFailureStaysAlone) {
  auto w = writer(open());
  auto gate = std::make_unique<Gate>();
  Gate& g = *gate;
  w->submit(std::move(gate));
  g.wait_entered();
  std::vector<std::future<Status>> outcomes;
  for (const char* v : {"a", "bad", "b", "c"}) outcomes.push_back(insert(*w, v));
  g.open();

  std::vector<std::string> answers;
  for (auto& o : outcomes) {
    const Status s = o.get();
    answers.push_back(s ? "ok" : s.error().message());
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"ok", "refused", "ok", "ok"}));
  EXPECT_EQ(commits_.load(), 2);  // the gate's group, then the four together
  EXPECT_EQ(stored(), (std::vector<std::string>{"a", "b", "c"}));
}

// While another connection holds the write lock, every group fails with the
// store's error and keeps nothing; the writer goes on with the next group.
TEST_F(WriterTest, AGroupThatCannotCommitAnswersEveryChangeAndTheNextGroupCommits) {
  auto w = writer(open(20ms));
  auto other = open();
  ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
  std::vector<std::future<Status>> refused;
  for (const char* v : {"x", "y", "z"}) refused.push_back(insert(*w, v));
  for (auto& o : refused) {
    const Status s = o.get();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), "begin the store's transaction");
    ASSERT_TRUE(s.error().cause());
    EXPECT_EQ(s.error().cause()->message(), "database is locked");
  }
  ASSERT_TRUE(other.exec("COMMIT"));

  EXPECT_TRUE(insert(*w, "later").get());
  EXPECT_EQ(stored(), (std::vector<std::string>{"later"}));
}

// A full disk may end the whole transaction: then each change is answered as
// the file has it (an answered change is there, a failed one is not), and
// those not yet run go to the next group.
TEST_F(WriterTest, AnswersMatchTheFileWhenSQLiteEndsTheTransaction) {
  auto db = open();
  ASSERT_TRUE(db.exec("PRAGMA max_page_count = 12"));
  auto w = writer(std::move(db));
  auto gate = std::make_unique<Gate>();
  Gate& g = *gate;
  w->submit(std::move(gate));
  g.wait_entered();
  std::map<std::string, std::future<Status>> outcomes;
  for (const std::string v : {"a", "b"}) outcomes.emplace(v, insert(*w, v));
  outcomes.emplace("huge", insert(*w, std::string(200'000, 'h')));
  for (const std::string v : {"c", "d"}) outcomes.emplace(v, insert(*w, v));
  g.open();

  std::vector<std::string> answered;
  for (auto& [v, o] : outcomes) {
    const Status s = o.get();
    if (v == "huge") {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().message(), "database or disk is full");
    } else if (s) {
      answered.push_back(v);
    }
  }
  EXPECT_EQ(stored(), answered);
  EXPECT_TRUE(insert(*w, "e").get());
}

TEST_F(WriterTest, AWaitFromTheWritersOwnThreadFailsInsteadOfHanging) {
  auto w = writer(open());
  std::promise<Status> inner;
  w->submit([](Database&) -> Status { return {}; },
            [&](Status) { inner.set_value(w->run([](Database&) -> Status { return {}; })); });
  const Status s = inner.get_future().get();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "a store write waited on the store's own writer");
}

TEST_F(WriterTest, ClosingCommitsEverythingQueued) {
  auto w = writer(open());
  std::vector<std::future<Status>> outcomes;
  for (int i = 0; i < 500; ++i) outcomes.push_back(insert(*w, std::to_string(i)));
  w.reset();
  for (auto& o : outcomes) EXPECT_TRUE(o.get());
  EXPECT_EQ(stored().size(), 500u);
}

// Committed inline, a change to an idle writer is answered on the caller's
// thread before submit() returns; changes that come while it commits queue
// up and commit together after it, on that caller's thread too (waking the
// writer's thread for them cost more); one that meets another connection's
// lock waits on the writer's thread for it, never on the caller's.
TEST_F(WriterTest, ALoneChangeCommitsOnTheCallersThreadOthersStillInGroups) {
  auto w = std::make_unique<Writer>(open(), WriterOptions{.after_transaction = [this](bool committed) {
                                                            if (committed) ++commits_;
                                                          },
                                                          .commit_inline = true});
  const auto here = std::this_thread::get_id();
  std::thread::id answered_on;
  w->submit([](Database& db) { return db.run_cached("INSERT INTO t (v) VALUES ('alone')"); },
            [&](Status s) {
              EXPECT_TRUE(s);
              answered_on = std::this_thread::get_id();
            });
  EXPECT_EQ(answered_on, here);

  auto gate = std::make_unique<Gate>();
  Gate& g = *gate;
  std::thread::id holder_id;
  std::thread holder([&] {
    holder_id = std::this_thread::get_id();
    w->submit(std::move(gate));  // commits on its own thread, held by the gate
  });
  g.wait_entered();
  std::mutex answered_mutex;
  std::vector<std::thread::id> queued_answered_on;
  std::vector<std::future<Status>> queued;
  for (const char* v : {"a", "b", "c"}) {
    auto promise = std::make_shared<std::promise<Status>>();
    queued.push_back(promise->get_future());
    w->submit([v](Database& db) { return db.run_cached("INSERT INTO t (v) VALUES (?1)", v); },
              [&, promise](Status s) {
                {
                  std::lock_guard lock(answered_mutex);
                  queued_answered_on.push_back(std::this_thread::get_id());
                }
                promise->set_value(std::move(s));
              });
  }
  EXPECT_EQ(queued.front().wait_for(0s), std::future_status::timeout);
  g.open();
  holder.join();
  for (auto& o : queued) EXPECT_TRUE(o.get());
  EXPECT_EQ(commits_.load(), 3);  // alone, the gate's, then the three together
  EXPECT_EQ(queued_answered_on, std::vector<std::thread::id>(3, holder_id));

  auto other = open();
  ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
  auto waiting = insert(*w, "after the lock");
  EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);
  ASSERT_TRUE(other.exec("COMMIT"));
  EXPECT_TRUE(waiting.get());
  EXPECT_EQ(stored(), (std::vector<std::string>{"alone", "a", "b", "c", "after the lock"}));
}

// A change that makes a group alone runs without a savepoint of its own:
// when it fails after writing part of itself, nothing of it stays, and the
// next change commits as ever.
TEST_F(WriterTest, ALoneChangeThatFailsHalfwayLeavesNothing) {
  for (const bool inline_commit : {false, true}) {
    SCOPED_TRACE(inline_commit ? "inline" : "on the writer's thread");
    auto w = std::make_unique<Writer>(open(), WriterOptions{.commit_inline = inline_commit});
    const Status half = w->run([](Database& db) -> Status {
      if (auto first = db.run_cached("INSERT INTO t (v) VALUES ('half')"); !first) return first;
      return db.run_cached("INSERT INTO t (v) VALUES ('bad')");
    });
    ASSERT_FALSE(half);
    EXPECT_EQ(half.error().message(), "refused");
    EXPECT_TRUE(insert(*w, "next").get());
    w.reset();
    EXPECT_EQ(stored(), std::vector<std::string>{"next"});
    ASSERT_TRUE(open().exec("DELETE FROM t"));
  }
}

// Under writes that never pause, only the writer can see the log copied back
// whole; past its bound it does so, and the log starts over instead of
// growing with every commit. The log's pages are told after each commit.
TEST_F(WriterTest, UnderSteadyWritesTheLogStartsOverPastItsBound) {
  auto db = open();
  ASSERT_TRUE(db.exec("PRAGMA wal_autocheckpoint=0"));
  std::vector<std::int64_t> told;
  WriterOptions options{.restart_log_pages = 16, .on_log = [&](std::int64_t pages) { told.push_back(pages); }};
  auto w = std::make_unique<Writer>(std::move(db), std::move(options));
  const std::string value(3000, 'v');  // a page of its own, about
  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(w->run([&](Database& d) { return d.run_cached("INSERT INTO t (v) VALUES (?1)", value); }));
  EXPECT_LT(fs::file_size(path().string() + "-wal"), std::uintmax_t{40} * 4096);
  w.reset();

  ASSERT_EQ(told.size(), 200u);
  EXPECT_LE(*std::max_element(told.begin(), told.end()), 16 + 4);
  EXPECT_EQ(stored().size(), 200u);
}

}  // namespace
}  // namespace core::sqlite
