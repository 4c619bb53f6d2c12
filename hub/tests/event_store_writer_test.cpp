// The event store's one writer and its separate readers: concurrent writers
// lose nothing, reads never wait for the writer, and the filter options stay
// what the plain DISTINCT queries answer.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base/files.hpp"
#include "core/sqlite/store.hpp"
#include "core/testing/temp_env.hpp"
#include "core/testing/value_of.hpp"
#include "hub/server/db.hpp"
#include "hub/server/retention.hpp"

namespace pellmoor::server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core::json::Json;

constexpr std::int64_t kNow = 1'700'000'000'000;

using core::testing::value_of;

HookEvent event(std::string app, std::string session, std::string type, std::int64_t timestamp = kNow) {
  HookEvent e;
  e.source_app = std::move(app);
  e.session_id = std::move(session);
  e.hook_event_type = std::move(type);
  e.payload = Json::object();
  e.timestamp = timestamp;
  return e;
}

class EventStoreWriter : public ::testing::Test {
 protected:
  fs::path db_path() const { return dir_.path() / "gwk_events.db"; }
  core::sqlite::Database raw() const {
    return value_of(core::sqlite::Database::open(db_path(), core::sqlite::OpenMode::read_write_create));
  }
  std::shared_ptr<EventStore> open(EventStoreOptions options = {}) const {
    return value_of(EventStore::open(dir_.path(), clock_, std::move(options)));
  }

  core::testing::TempDir dir_;
  core::ManualClock clock_{kNow};
};

TEST_F(EventStoreWriter, EveryAnsweredEventOfConcurrentWritersIsThereAfterReopening) {
  auto store = open();
  constexpr int kThreads = 8;
  constexpr int kEach = 120;
  std::vector<std::map<std::int64_t, std::string>> answered(kThreads);  // id -> "app|session"
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; i += 4) {
        // One event waited for, then three in one request, as OTLP sends them.
        const std::string app = "app" + std::to_string(t);
        if (auto id = store->insert(event(app, std::to_string(i), "one"))) answered[t][*id] = app + "|" + std::to_string(i);
        std::promise<core::Result<std::vector<InsertedRow>>> batch;
        store->insert_all({event(app, std::to_string(i + 1), "batch"), event(app, std::to_string(i + 2), "batch"),
                           event(app, std::to_string(i + 3), "batch")},
                          [&](core::Result<std::vector<InsertedRow>> rows) { batch.set_value(std::move(rows)); });
        auto rows = batch.get_future().get();
        if (!rows) continue;
        for (const auto& row : *rows) {
          const HookEvent& e = row.stored.event;
          if (row.inserted) answered[t][*e.id] = e.source_app + "|" + e.session_id;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  store.reset();

  std::map<std::int64_t, std::string> expected;
  for (const auto& part : answered) expected.insert(part.begin(), part.end());
  EXPECT_EQ(expected.size(), static_cast<std::size_t>(kThreads * kEach));  // every write answered, each id once

  store = open();
  std::map<std::int64_t, std::string> stored;
  ASSERT_TRUE(store->each_recent(std::nullopt, -1, [&](StoredEvent&& e) {
    stored[*e.event.id] = e.event.source_app + "|" + e.event.session_id;
    return true;
  }));
  EXPECT_EQ(stored, expected);
}

// Another program holds the write lock, so the writer waits inside its
// commit; every read still answers at once, without the row not yet
// committed, and sees it as soon as its insert is answered.
// A long batch goes in many rows a statement; each row still gets its own
// id, and a refused row in the middle leaves the rest of its statement in.
TEST_F(EventStoreWriter, EveryRowOfALongBatchHasItsOwnIdAndARefusedOneStaysAlone) {
  ASSERT_TRUE(raw().exec("CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "source_app TEXT NOT NULL DEFAULT '', session_id TEXT NOT NULL DEFAULT '', "
                         "hook_event_type TEXT NOT NULL DEFAULT '', payload TEXT NOT NULL DEFAULT '{}', "
                         "timestamp INTEGER NOT NULL, model_name TEXT, agent_id TEXT, agent_type TEXT);"
                         "CREATE TRIGGER refuse BEFORE INSERT ON events WHEN NEW.source_app = 'poison' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  auto store = open();
  ASSERT_TRUE(store->insert(event("app", "first", "one")));  // the batch's ids follow another's
  std::vector<HookEvent> batch;
  for (int i = 0; i < 70; ++i) batch.push_back(event(i == 40 ? "poison" : "app", std::to_string(i), "batch"));
  std::promise<core::Result<std::vector<InsertedRow>>> answer;
  store->insert_all(std::move(batch),
                    [&](core::Result<std::vector<InsertedRow>> rows) { answer.set_value(std::move(rows)); });
  auto rows = value_of(answer.get_future().get());

  ASSERT_EQ(rows.size(), 70u);
  std::map<std::int64_t, std::string> answered;  // id -> session
  for (int i = 0; i < 70; ++i) {
    const auto& row = rows[static_cast<std::size_t>(i)];
    EXPECT_EQ(row.stored.event.session_id, std::to_string(i));
    EXPECT_EQ(static_cast<bool>(row.inserted), i != 40) << i;
    if (row.inserted) answered[*row.stored.event.id] = row.stored.event.session_id;
  }
  std::map<std::int64_t, std::string> stored;
  ASSERT_TRUE(store->each_recent(std::nullopt, -1, [&](StoredEvent&& e) {
    if (e.event.hook_event_type == "batch") stored[*e.event.id] = e.event.session_id;
    return true;
  }));
  EXPECT_EQ(stored, answered);
  EXPECT_EQ(stored.size(), 69u);
}

TEST_F(EventStoreWriter, ReadsAnswerWhileTheWriterWaits) {
  auto store = open({.busy_timeout = 30s});
  ASSERT_TRUE(store->insert(event("before", "s", "t")));
  auto other = raw();
  ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
  std::promise<core::Result<std::int64_t>> inserted;
  store->insert(event("pending", "s", "t"), [&](core::Result<std::int64_t> id) { inserted.set_value(std::move(id)); });
  auto answer = inserted.get_future();

  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(value_of(store->count_recent(std::nullopt, -1)), 1);
    EXPECT_EQ(Json::parse(value_of(store->get_filter_options()))["source_apps"], Json::parse(R"(["before"])"));
    EXPECT_TRUE(value_of(store->recent_ids(300, 2)));
    EXPECT_TRUE(value_of(store->get_workers(std::nullopt)).empty());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);  // far below the writer's wait
  EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);

  ASSERT_TRUE(other.exec("COMMIT"));
  ASSERT_TRUE(answer.get());
  EXPECT_EQ(value_of(store->count_recent(std::nullopt, -1)), 2);
}

// A route's answer holds the store (through the hub's state): when it is the
// last to let go, the store closes on the writer's own thread, and the writes
// queued behind it still commit. (Another connection's lock keeps them off
// the caller's thread.)
TEST_F(EventStoreWriter, AnAnswerHoldingTheLastReferenceClosesTheStore) {
  {
    auto store = open();
    auto other = raw();
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
    for (const char* app : {"first", "second"})
      store->insert(event(app, "s", "t"), [keep = store](core::Result<std::int64_t>) {});
    store.reset();
    ASSERT_TRUE(other.exec("COMMIT"));
  }

  const fs::path wal = db_path().string() + "-wal";
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (fs::exists(wal) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_FALSE(fs::exists(wal)) << "the last connection never closed";
  // With a busy time-out: the closing connection may still hold its lock for a moment.
  auto db = value_of(core::sqlite::open_store({.path = db_path(), .mode = core::sqlite::OpenMode::read_only}));
  EXPECT_EQ(value_of(db.rows(core::sqlite::only_text, "SELECT source_app FROM events ORDER BY id")),
            (std::vector<std::string>{"first", "second"}));
}

// The options after each step of a sequence are what the plain DISTINCT
// queries answer over the table, whoever changed it.
TEST_F(EventStoreWriter, FilterOptionsFollowInsertsClearsAndPurges) {
  auto store = open();
  ASSERT_TRUE(core::files::write_atomic(dir_.path() / "settings.json", R"({"retention_days":1})", 0600));
  auto insert = [&](std::vector<HookEvent> events) {
    return [&store, events] {
      for (const auto& e : events) ASSERT_TRUE(store->insert(e));
    };
  };
  std::vector<HookEvent> many;
  for (int i = 204; i >= 0; --i) many.push_back(event("bulk", "m" + std::to_string(i), "Stop"));
  struct Step {
    std::string name;
    std::function<void()> apply;
  } steps[] = {
      {"empty", [] {}},
      {"first rows", insert({event("beta", "s2", "Stop"), event("alpha", "", "tool"), event("", "s1", "")})},
      {"duplicates and neighbours",
       insert({event("beta", "s2", "Stop"), event("Beta", "s1", "stop"), event("b", "s10", "_x"),
               event("beta ", "é", "it's")})},
      {"more than 200 sessions", insert(many)},
      {"sessions past the first 200, then before them", insert({event("bulk", "zz", "Stop"), event("bulk", "a0", "Stop")})},
      {"clear", [&] { ASSERT_TRUE(store->clear()); }},
      {"after the clear", insert({event("new", "n1", "t")})},
      {"old rows", insert({event("old", "o1", "aged", kNow - 3 * kDayMs), event("new", "o2", "aged", kNow - 2 * kDayMs)})},
      {"retention purge",
       [&] { ASSERT_EQ(purge_old_events(dir_.path(), clock_, [&] { store->deleted_elsewhere(); }), 2); }},
      {"another program's delete", [&] { ASSERT_TRUE(raw().exec("DELETE FROM events WHERE source_app = 'new'")); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.apply();
    auto db = raw();
    auto distinct = [&](const char* column, const char* limit) {
      const std::string c = column;
      return Json(value_of(db.rows(core::sqlite::only_text, "SELECT DISTINCT " + c + " FROM events WHERE " + c +
                                                                " != '' ORDER BY " + c + limit)));
    };
    const Json expected{{"source_apps", distinct("source_app", "")},
                        {"session_ids", distinct("session_id", " LIMIT 200")},
                        {"hook_event_types", distinct("hook_event_type", "")}};
    EXPECT_EQ(Json::parse(value_of(store->get_filter_options())), expected);
  }
}

}  // namespace
}  // namespace pellmoor::server
