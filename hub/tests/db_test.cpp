/*
 * Drives the event store through its public calls while a second, raw connection to the same file
 * looks at stored columns, plants odd rows or drops tables. The fixture gives a test its own
 * directory, a clock that stands still and an open store; the store comes first because opening it
 * creates the tables the raw statements use. Events are covered first, then tasks, workers,
 * registrations and settings, and then the error texts. The last tests open the store themselves,
 * to check failed opens, an older table layout and file permissions.
 */
#include "hub/server/db.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/testing/temp_env.hpp"
#include "core/testing/value_of.hpp"

namespace pellmoor::server {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using core::testing::file_mode;

// The fixture's clock stands at this time in milliseconds, so default timestamps and age limits
// can be checked to the exact millisecond.
constexpr std::int64_t kNow = 1'700'000'000'000;

// The timestamp is set to 1, so a test that wants the store to fill in the time must reset it. The
// default payload is stored as the two bytes "{}", which the byte budgets in
// RecentIdsAndTheFirstEventOfARange count on. The id stays unset, since the database assigns it.
HookEvent event(std::string app, std::string session = "s", std::string type = "t", Json payload = Json::object()) {
  HookEvent e;
  e.source_app = std::move(app);
  e.session_id = std::move(session);
  e.hook_event_type = std::move(type);
  e.payload = std::move(payload);
  e.timestamp = 1;
  return e;
}

using core::testing::value_of;

// Only whether a read succeeded, and its error.
template <class T>
core::Status status_of(const core::Result<T>& r) {
  // Dropping the value lets reads with different result types share one core::Status column in the
  // tables below.
  if (!r) return std::unexpected(r.error());
  return {};
}

// Every event a walk of the `limit` newest visits, oldest first as the API lists them.
core::Result<std::vector<StoredEvent>> recent(EventStore& store, std::optional<std::string> app, std::int64_t limit) {
  std::vector<StoredEvent> out;
  // The walk runs from newest to oldest and hands over each event as an rvalue, so it can be moved
  // out without a copy. Returning true asks for the next one.
  auto walked = store.each_recent(app, limit, [&](StoredEvent&& e) {
    out.push_back(std::move(e));
    return true;
  });
  // A walk can fail at a later row, after some events were collected. Those are dropped and the
  // caller sees just the error.
  if (!walked) return std::unexpected(walked.error());
  std::ranges::reverse(out);
  return out;
}

std::vector<std::int64_t> ids_of(const std::vector<StoredEvent>& events) {
  std::vector<std::int64_t> ids;
  for (const auto& e : events) ids.push_back(e.event.id.value_or(-1));
  // An event without an id becomes -1, which matches no expected list, instead of ending the test
  // in a failed dereference.
  return ids;
}

class EventStoreTest : public ::testing::Test {
 protected:
  fs::path db_path() const { return dir_.path() / "gwk_events.db"; }
  // A second connection, as the purge and the desktop's queries have.
  core::sqlite::Database raw() const {
    // A new connection per call, closed when the caller is done with it. It sees what the store
    // has committed, not the store's own view of it.
    return value_of(core::sqlite::Database::open(db_path(), core::sqlite::OpenMode::read_write_create));
  }
  void raw_exec(std::string_view sql) const { value_of(raw().exec(sql)); }
  std::int64_t raw_count(std::string_view table) const {
    auto db = raw();
    // SQL cannot bind a table name as a parameter, so it is joined into the text. Callers pass
    // fixed names.
    auto stmt = value_of(db.prepare("SELECT count(*) FROM " + std::string(table)));
    // An aggregate without GROUP BY yields exactly one row, even for an empty table, so whether a
    // row came needs no check.
    value_of(stmt.step());
    return value_of(stmt.column_int64(0));
  }
  std::int64_t add(HookEvent e) { return value_of(store_->insert(e)); }

  // The order of these members matters. The store opens a file in dir_ and reads clock_ later on,
  // so it is built after both and destroyed before them.
  core::testing::TempDir dir_;
  core::ManualClock clock_{kNow};
  std::shared_ptr<EventStore> store_ = value_of(EventStore::open(dir_.path(), clock_));
};

// Checks one full and one bare event twice: as raw columns, to see what is really stored, and
// through the store, to see that reading turns it back into the same fields.
TEST_F(EventStoreTest, InsertWritesEveryFieldAndReadsItBack) {
  // Keys are given out of order at both levels, with a null and a non-ASCII letter inside, so the
  // stored text shows the sorting and that neither value is lost.
  HookEvent full = event("app", "sess", "tool.used", Json{{"b", 1}, {"a", {{"z", nullptr}, {"y", "é"}}}});
  full.timestamp = 42;
  full.model_name = "";
  full.agent_id = "agent-1";
  full.agent_type = "reviewer";
  HookEvent bare = event("app");
  bare.timestamp.reset();

  const auto full_id = add(full);
  const auto bare_id = add(bare);
  EXPECT_EQ(bare_id, full_id + 1);

  auto db = raw();
  auto row = value_of(db.prepare("SELECT payload, timestamp, model_name IS NULL, agent_id IS NULL FROM events ORDER BY id"));
  ASSERT_TRUE(value_of(row.step()));
  EXPECT_EQ(value_of(row.column_text(0)), R"({"a":{"y":"é","z":null},"b":1})");  // compact, keys ascending
  EXPECT_EQ(value_of(row.column_int64(2)), 0);  // an empty model name is a value, not NULL
  ASSERT_TRUE(value_of(row.step()));
  EXPECT_EQ(value_of(row.column_int64(1)), kNow);  // an absent timestamp is now
  EXPECT_EQ(value_of(row.column_int64(2)), 1);
  EXPECT_EQ(value_of(row.column_int64(3)), 1);

  const auto events = value_of(recent(*store_, std::nullopt, 10));
  ASSERT_EQ(events.size(), 2u);
  const HookEvent& first = events[0].event;
  EXPECT_EQ(first.id, full_id);
  EXPECT_EQ(first.source_app, "app");
  EXPECT_EQ(first.session_id, "sess");
  EXPECT_EQ(first.hook_event_type, "tool.used");
  EXPECT_TRUE(first.payload.is_null());  // the payload comes as its stored text
  // Reading does not parse the payload. It comes beside the event as text, so it is compared with
  // the compact form of what went in.
  EXPECT_EQ(events[0].payload, core::json::compact(full.payload));
  EXPECT_EQ(first.timestamp, 42);
  EXPECT_EQ(first.model_name, "");
  EXPECT_EQ(first.agent_id, "agent-1");
  EXPECT_EQ(first.agent_type, "reviewer");
  const HookEvent& second = events[1].event;
  EXPECT_EQ(second.timestamp, kNow);
  EXPECT_EQ(second.model_name, std::nullopt);
  EXPECT_EQ(second.agent_id, std::nullopt);
  EXPECT_EQ(second.agent_type, std::nullopt);
}

TEST_F(EventStoreTest, RecentTakesTheNewestAndReturnsThemOldestFirst) {
  // Declarators are initialised from left to right, so the ids rise in the order a1, b1, a2, a3.
  const std::int64_t a1 = add(event("a")), b1 = add(event("b")), a2 = add(event("a")), a3 = add(event("a"));
  // A negative limit means no limit, while 0 means no events. With limit 2 the walk meets a3 and
  // then a2, and the helper turns them into a2, a3.
  struct Case {
    std::optional<std::string> app;
    std::int64_t limit;
    std::vector<std::int64_t> ids;
  } cases[] = {
      {std::nullopt, 0, {}},
      {std::nullopt, 2, {a2, a3}},
      {std::nullopt, 10, {a1, b1, a2, a3}},
      {std::nullopt, -1, {a1, b1, a2, a3}},
      {"a", 0, {}},
      {"a", 2, {a2, a3}},
      {"a", 10, {a1, a2, a3}},
      {"a", -5, {a1, a2, a3}},
      {"b", 10, {b1}},
      {"A", 10, {}},  // exact, case-sensitive match
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app.value_or("(all)") + " limit " + std::to_string(c.limit));
    EXPECT_EQ(ids_of(value_of(recent(*store_, c.app, c.limit))), c.ids);
    // The count respects the limit as well: it tells how many events the same walk would visit,
    // not how many are stored.
    EXPECT_EQ(value_of(store_->count_recent(c.app, c.limit)), static_cast<std::int64_t>(c.ids.size()));
  }
  std::vector<std::int64_t> visited;  // a walk stops when told to
  ASSERT_TRUE(store_->each_recent(std::nullopt, -1, [&](StoredEvent&& e) {
    visited.push_back(*e.event.id);
    // After a3 the list holds one id, so the walk goes on; after a2 it holds two and the answer is
    // false. Stopping early still counts as success.
    return visited.size() < 2;
  }));
  EXPECT_EQ(visited, (std::vector{a3, a2}));
}

// As the upper end for recent_ids this shuts out no id.
constexpr std::int64_t kAll = std::numeric_limits<std::int64_t>::max();

TEST_F(EventStoreTest, RecentIdsAndTheFirstEventOfARange) {
  // An empty table gives no range, which is a normal answer and not an error.
  EXPECT_EQ(value_of(store_->recent_ids(300, kAll)), std::nullopt);
  for (int i = 0; i < 5; ++i) add(event("a"));  // ids 1 to 5
  // The hole shows whether rows or id distances are counted. The ids left are 1, 3, 4 and 5, so
  // the newest four rows span 1..5, while counting back from 5 would give 2..5.
  raw_exec("DELETE FROM events WHERE id = 2");
  auto ids = [&](std::int64_t count, std::int64_t last = kAll) -> std::string {
    auto range = value_of(store_->recent_ids(count, last));
    return range ? std::to_string(range->first) + ".." + std::to_string(range->last) : "none";
  };
  EXPECT_EQ(ids(3), "3..5");
  EXPECT_EQ(ids(4), "1..5");
  EXPECT_EQ(ids(300), "1..5");
  EXPECT_EQ(ids(0), "none");
  // Ids above `last` are passed over before counting, so two rows up to id 4 are 3 and 4.
  EXPECT_EQ(ids(2, 4), "3..4");
  EXPECT_EQ(ids(300, 0), "none");

  // Each payload is 2 bytes ("{}"): a budget of 3 bytes holds one, though
  // one always comes.
  struct Case {
    // The range includes both ends and may begin in a hole: from 2 with a count of 2 come 3 and 4.
    // With a budget of 3 bytes a second payload would make 4, so the read ends after one. A range
    // with its ends swapped is empty, not an error.
    IdRange range;
    std::size_t count, bytes;
    std::vector<std::int64_t> ids;
  } cases[] = {{{1, 5}, 10, 100, {1, 3, 4, 5}}, {{2, 5}, 2, 100, {3, 4}}, {{1, 5}, 10, 3, {1}},
               {{1, 5}, 10, 1, {1}},          {{2, 2}, 10, 100, {}},    {{5, 5}, 10, 100, {5}},
               {{6, 9}, 10, 100, {}},         {{4, 3}, 10, 100, {}}};
  for (const auto& c : cases) {
    auto got = value_of(store_->events_in(c.range, c.count, c.bytes));
    std::vector<std::int64_t> ids;
    for (const auto& e : got) ids.push_back(e.event.id.value_or(0));
    EXPECT_EQ(ids, c.ids) << c.range.first << ".." << c.range.last << " " << c.count << " " << c.bytes;
  }
}

TEST_F(EventStoreTest, ClearEmptiesEventsOnlyAndIdsKeepRising) {
  // A row in another table, there to show that clear() leaves tasks alone.
  DrovelTask task{.task_id = "t1", .status = "created", .updated_at = 5};
  ASSERT_TRUE(store_->upsert_drovel_task(task));
  add(event("a"));
  add(event("a"));
  const auto last = add(event("a"));
  // Now the highest id in the table is below `last`. Numbering from the highest stored id would
  // hand `last` out again, and clients that remember ids would confuse two events.
  raw_exec("DELETE FROM events WHERE id = " + std::to_string(last));  // the highest id is gone as well

  ASSERT_TRUE(store_->clear());
  EXPECT_TRUE(value_of(recent(*store_, std::nullopt, -1)).empty());
  // Holds only if the numbering outlives both the single delete and the clearing of the table.
  EXPECT_GT(add(event("a")), last);
  EXPECT_EQ(raw_count("drovel_tasks"), 1);
}

// Rows written by other tools: text that is not JSON is no failure, but a value
// of the wrong kind fails the read.
TEST_F(EventStoreTest, ReadsOfRowsWrittenByOtherTools) {
  // The x'..' literals are BLOBs, which SQLite keeps as such in a text column, and 'yesterday'
  // stays text in an integer column. Reads refuse them for their kind, whatever the bytes say.
  // Ports must fit 16 bits: 65535 is read, 65536 and -1 are not.
  struct Case {
    std::string insert;
    std::function<core::Status(EventStore&)> read;
    bool ok;
  } cases[] = {
      {"INSERT INTO events (payload, timestamp) VALUES ('not json {', 1)",
       [](EventStore& s) -> core::Status {
         // The walk returns the oldest first, so back() is the planted row and not the good one
         // inserted before it.
         auto events = recent(s, std::nullopt, -1);
         if (!events) return std::unexpected(events.error());
         // handed on as stored; writing it reads it as an empty object
         if (events->back().payload != "not json {") return core::fail("payload " + events->back().payload);
         return {};
       },
       true},
      {"INSERT INTO drovel_tasks (task_id, payload, created_at, updated_at) VALUES ('t', '', 1, 1)",
       [](EventStore& s) -> core::Status {
         auto task = s.get_drovel_task("t");
         // Two checks, since the read itself may fail or may succeed without finding the task.
         if (!task || !*task) return core::fail("no task");
         // Task payloads are parsed on reading, unlike those of events, and an empty text becomes
         // an empty object.
         if ((*task)->payload != Json::object()) return core::fail("payload " + (*task)->payload.dump());
         return {};
       },
       true},
      {"INSERT INTO events (source_app, timestamp) VALUES (x'41', 1)",
       [](EventStore& s) -> core::Status { return status_of(recent(s, std::nullopt, -1)); }, false},
      {"INSERT INTO events (model_name, timestamp) VALUES (x'00', 1)",
       [](EventStore& s) -> core::Status { return status_of(recent(s, std::nullopt, -1)); }, false},
      {"INSERT INTO events (timestamp) VALUES ('yesterday')",
       [](EventStore& s) -> core::Status { return status_of(recent(s, "", -1)); }, false},
      {"INSERT INTO events (id, payload, timestamp) VALUES (100, x'7b7d', 1)",
       [](EventStore& s) -> core::Status { return status_of(s.events_in({100, 100}, 1, 1)); }, false},
      {"INSERT INTO drovel_workers (vm_id, port, last_seen) VALUES ('w', 65535, 1)",
       [](EventStore& s) -> core::Status { return status_of(s.get_workers(std::nullopt)); }, true},
      {"INSERT INTO drovel_workers (vm_id, port, last_seen) VALUES ('w', 65536, 1)",
       [](EventStore& s) -> core::Status { return status_of(s.get_workers(std::nullopt)); }, false},
      {"INSERT INTO drovel_workers (vm_id, port, last_seen) VALUES ('w', -1, 1)",
       [](EventStore& s) -> core::Status { return status_of(s.get_worker("w")); }, false},
      {"INSERT INTO drovel_tasks (task_id, payload, created_at, updated_at) VALUES ('t', x'7b7d', 1, 1)",
       [](EventStore& s) -> core::Status { return status_of(s.get_drovel_tasks(std::nullopt)); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.insert);
    // An odd row left from the case before would make the next read fail for the wrong reason.
    raw_exec("DELETE FROM events; DELETE FROM drovel_tasks; DELETE FROM drovel_workers;");
    add(event("good"));  // a readable row beside the odd one
    raw_exec(c.insert);
    auto result = c.read(*store_);
    EXPECT_EQ(result.has_value(), c.ok) << (result ? "read" : result.error().message());
    // The second condition keeps error() from being called on a success when a case that should
    // fail did not.
    if (!c.ok && !result) {
      EXPECT_TRUE(result.error().message().starts_with("conversion error")) << result.error().message();
    }
  }
}

TEST_F(EventStoreTest, FilterOptionsAreDistinctSortedAndCapped) {
  for (int i = 204; i >= 0; --i) {  // newest sessions sort first, so a "most recent 200" would differ
    char session[8];
    // Zero padding makes text order equal number order. The 205 sessions from s204 down to s000
    // are five over the cap, so s200 to s204 fall away.
    std::snprintf(session, sizeof session, "s%03d", i);
    add(event(i % 2 ? "beta" : "Alpha", session, i % 3 ? "tool" : "Stop"));
  }
  // Empty texts are stored but must not show up as choices in the three lists.
  add(event("", "", ""));
  add(event("alpha", "", "_x"));

  const auto options = Json::parse(value_of(store_->get_filter_options()));
  // Sorting goes by byte value: capitals come before small letters, so "Alpha" precedes "alpha".
  // In the event types "_" lies between the two, which puts "_x" after "Stop" and before "tool";
  // sorting without regard to case would put it first.
  EXPECT_EQ(options["source_apps"], Json::parse(R"(["Alpha","alpha","beta"])"));
  EXPECT_EQ(options["hook_event_types"], Json::parse(R"(["Stop","_x","tool"])"));
  const auto& sessions = options["session_ids"];
  ASSERT_EQ(sessions.size(), 200u);
  EXPECT_EQ(sessions.front(), "s000");
  EXPECT_EQ(sessions.back(), "s199");
  EXPECT_TRUE(core::json::compact(options).starts_with(R"({"hook_event_types":["Stop","_x","tool"],"session_ids":["s000",)"));
}

TEST_F(EventStoreTest, AgentTagsSetListedEventsAndSkipUnknownIds) {
  const auto a = add(event("a")), b = add(event("a")), c = add(event("a"));
  // The ids are out of order and 9999 does not exist. The known ones must still be tagged and the
  // call must succeed.
  ASSERT_TRUE(store_->update_agent_tags({c, 9999, a}, "approve", "hitl_response"));
  const auto events = value_of(recent(*store_, std::nullopt, -1));
  ASSERT_EQ(ids_of(events), (std::vector{a, b, c}));
  EXPECT_EQ(events[0].event.agent_id, "approve");
  EXPECT_EQ(events[0].event.agent_type, "hitl_response");
  // The event between the two tagged ones was not listed and keeps its empty tag.
  EXPECT_EQ(events[1].event.agent_id, std::nullopt);
  EXPECT_EQ(events[2].event.agent_type, "hitl_response");
  // With no ids there is nothing to update, and that is a success.
  EXPECT_TRUE(store_->update_agent_tags({}, "x", "y"));
}

TEST_F(EventStoreTest, TaskUpsertMergesIntoTheExistingRow) {
  // created_at is 999 on purpose: the store ignores it and uses updated_at, so 100 is expected for
  // both times.
  const DrovelTask first{.task_id = "t1", .status = "created", .role = "coder", .vm_id = "vm-1", .spec_id = "sp-1",
                         .title = "Fix it", .payload = Json{{"n", 1}}, .created_at = 999, .updated_at = 100};
  // In an update, an empty role or title and an absent vm_id or spec_id mean "not given" and keep
  // the old value, while the payload is replaced. created_at stays 100 although the updates say 5.
  // updated_at is taken as given, even when it goes back from 100 to 50.
  struct Case {
    std::string name;
    DrovelTask update;
    DrovelTask expected;
  } cases[] = {
      {"empty texts and absent ids keep the old values",
       {.task_id = "t1", .status = "claimed", .payload = Json{{"n", 2}}, .created_at = 5, .updated_at = 200},
       {.task_id = "t1", .status = "claimed", .role = "coder", .vm_id = "vm-1", .spec_id = "sp-1", .title = "Fix it",
        .payload = Json{{"n", 2}}, .created_at = 100, .updated_at = 200}},
      {"given values replace the old ones",
       {.task_id = "t1", .status = "complete", .role = "tester", .vm_id = "vm-2", .spec_id = "sp-2", .title = "Done",
        .payload = Json::array(), .created_at = 5, .updated_at = 50},
       {.task_id = "t1", .status = "complete", .role = "tester", .vm_id = "vm-2", .spec_id = "sp-2", .title = "Done",
        .payload = Json::array(), .created_at = 100, .updated_at = 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes the next upsert an insert again, so the second case does not build on the merged row
    // of the first.
    raw_exec("DELETE FROM drovel_tasks");
    ASSERT_TRUE(store_->upsert_drovel_task(first));
    auto stored = value_of(store_->get_drovel_task("t1"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->created_at, 100);  // the first upsert takes updated_at for both times
    EXPECT_EQ(stored->updated_at, 100);

    ASSERT_TRUE(store_->upsert_drovel_task(c.update));
    stored = value_of(store_->get_drovel_task("t1"));
    ASSERT_TRUE(stored);
    const auto& e = c.expected;
    EXPECT_EQ(stored->status, e.status);
    EXPECT_EQ(stored->role, e.role);
    EXPECT_EQ(stored->vm_id, e.vm_id);
    EXPECT_EQ(stored->spec_id, e.spec_id);
    EXPECT_EQ(stored->title, e.title);
    EXPECT_EQ(stored->payload, e.payload);
    EXPECT_EQ(stored->created_at, e.created_at);
    EXPECT_EQ(stored->updated_at, e.updated_at);
    EXPECT_EQ(raw_count("drovel_tasks"), 1);
  }
  EXPECT_EQ(value_of(store_->get_drovel_task("nope")), std::nullopt);
}

TEST_F(EventStoreTest, TasksListByStatusNewestUpdateFirst) {
  // Inserted in an order that matches neither the times nor the ids, so the expected a, c, b can
  // come only from sorting by updated_at, newest first.
  for (auto [id, status, at] : {std::tuple{"a", "created", 30}, {"b", "claimed", 10}, {"c", "created", 20}}) {
    ASSERT_TRUE(store_->upsert_drovel_task({.task_id = id, .status = status, .updated_at = at}));
  }
  auto ids = [](const std::vector<DrovelTask>& tasks) {
    std::vector<std::string> out;
    for (const auto& t : tasks) out.push_back(t.task_id);
    return out;
  };
  EXPECT_EQ(ids(value_of(store_->get_drovel_tasks(std::nullopt))), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(ids(value_of(store_->get_drovel_tasks("created"))), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(value_of(store_->get_drovel_tasks("merged")).empty());
}

TEST_F(EventStoreTest, WorkerUpsertReplacesTheWholeRow) {
  ASSERT_TRUE(store_->upsert_worker({.vm_id = "vm-1", .role = "coder", .host = "10.0.0.5", .port = 7070,
                                     .status = "busy", .task_id = "t1", .model = "m", .last_seen = 10}));
  // Port, task and model are left out here and must end up empty. Workers are replaced as a whole,
  // whereas a task upsert would keep such values.
  ASSERT_TRUE(store_->upsert_worker({.vm_id = "vm-1", .role = "tester", .host = "h", .status = "idle", .last_seen = 20}));
  const auto w = value_of(store_->get_worker("vm-1"));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->role, "tester");
  EXPECT_EQ(w->host, "h");
  EXPECT_EQ(w->port, std::nullopt);
  EXPECT_EQ(w->status, "idle");
  EXPECT_EQ(w->task_id, std::nullopt);
  EXPECT_EQ(w->model, std::nullopt);
  EXPECT_EQ(w->last_seen, 20);
  EXPECT_EQ(raw_count("drovel_workers"), 1);
  EXPECT_EQ(value_of(store_->get_worker("vm-2")), std::nullopt);
}

TEST_F(EventStoreTest, WorkersWithinTheAgeWindow) {
  // "edge" and "late" lie one millisecond apart on the two sides of a 60'000 ms window, and
  // "future" stands for a worker whose clock runs ahead.
  for (auto [id, seen] : {std::pair{"edge", kNow - 60'000}, {"late", kNow - 60'001}, {"now", kNow}, {"future", kNow + 5}}) {
    ASSERT_TRUE(store_->upsert_worker({.vm_id = id, .port = 1, .status = "idle", .last_seen = seen}));
  }
  // A worker is listed if last_seen is at least now minus the age, so the edge counts. An age of
  // -5 moves the bound to kNow + 5, where just "future" remains. For the smallest 64-bit age a
  // plain subtraction would overflow; the list must then be empty.
  struct Case {
    std::optional<std::int64_t> max_age;
    std::vector<std::string> ids;
  } cases[] = {
      {60'000, {"future", "now", "edge"}},
      {std::nullopt, {"future", "now", "edge", "late"}},
      {0, {"future", "now"}},
      {-5, {"future"}},
      {std::numeric_limits<std::int64_t>::max(), {"future", "now", "edge", "late"}},
      {std::numeric_limits<std::int64_t>::min(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max_age ? std::to_string(*c.max_age) : "none");
    std::vector<std::string> ids;
    for (const auto& w : value_of(store_->get_workers(c.max_age))) ids.push_back(w.vm_id);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(EventStoreTest, RegistrationReplacesTheAppsRow) {
  ASSERT_TRUE(store_->register_agent("canvas", "host-a", R"({"http":1})", "PEM-A"));
  // Moves the time on, so registered_at tells whether the second registration renewed it.
  clock_.advance(1'000);
  ASSERT_TRUE(store_->register_agent("canvas", "host-b", "", "PEM-B"));
  auto db = raw();
  auto row = value_of(db.prepare("SELECT app, host, ports, cert_pem, registered_at FROM registered_agents"));
  ASSERT_TRUE(value_of(row.step()));
  EXPECT_EQ(value_of(row.column_text(1)), "host-b");
  // The empty ports text replaces the old one; here an empty value does not mean "keep".
  EXPECT_EQ(value_of(row.column_text(2)), "");
  EXPECT_EQ(value_of(row.column_text(3)), "PEM-B");
  EXPECT_EQ(value_of(row.column_int64(4)), kNow + 1'000);
  // No second row: the app's name is the key that the new registration replaced.
  EXPECT_FALSE(value_of(row.step()));
}

TEST_F(EventStoreTest, SettingsRowsAreAbsentUntilSetThenReplaced) {
  // Before the first set there is no row, and that is reported as absent rather than as an error
  // or an empty text.
  EXPECT_EQ(value_of(store_->get_drovel_config()), std::nullopt);
  EXPECT_EQ(value_of(store_->get_gitea_config()), std::nullopt);
  ASSERT_TRUE(store_->set_drovel_config("https://a"));
  ASSERT_TRUE(store_->set_drovel_config("https://b"));
  ASSERT_TRUE(store_->set_gitea_config("https://g1", "tok1", "org1"));
  ASSERT_TRUE(store_->set_gitea_config("https://g2", "tok2", "org2"));
  EXPECT_EQ(value_of(store_->get_drovel_config()), "https://b");
  const auto gitea = value_of(store_->get_gitea_config());
  ASSERT_TRUE(gitea);
  EXPECT_EQ(gitea->url, "https://g2");
  EXPECT_EQ(gitea->token, "tok2");
  EXPECT_EQ(gitea->org, "org2");
  EXPECT_EQ(raw_count("drovel_config"), 1);
  EXPECT_EQ(raw_count("gitea_config"), 1);
}

// With the tables gone underneath, each write names itself and keeps SQLite's
// error as its cause; reads and the tag update pass SQLite's error unchanged.
TEST_F(EventStoreTest, FailuresCarryTheOperationsText) {
  // The tables go away through the other connection while the store stays open, so the store meets
  // the failure in the middle of its normal work.
  raw_exec(
      "DROP TABLE events; DROP TABLE drovel_tasks; DROP TABLE drovel_workers; DROP TABLE registered_agents; "
      "DROP TABLE gitea_config; DROP TABLE drovel_config;");
  EventStore& s = *store_;
  // The calls run while this array is being filled, and the loop below merely compares. A missing
  // table fails them in the same way each time, so their order does not matter.
  struct Case {
    core::Status result;
    std::string message;
    std::string cause;
  } cases[] = {
      {status_of(s.insert(event("a"))), "insert event", "no such table: events"},
      {s.clear(), "clear events", "no such table: events"},
      {s.upsert_worker({.vm_id = "w"}), "upsert_worker", "no such table: drovel_workers"},
      {s.register_agent("a", "h", "{}", "pem"), "register_agent", "no such table: registered_agents"},
      {s.set_drovel_config("u"), "set_drovel_config", "no such table: drovel_config"},
      {s.set_gitea_config("u", "t", "o"), "set_gitea_config", "no such table: gitea_config"},
      {s.upsert_drovel_task({.task_id = "t"}), "upsert_drovel_task", "no such table: drovel_tasks"},
      {status_of(recent(s, std::nullopt, 1)), "no such table: events", ""},
      {status_of(recent(s, "a", 1)), "no such table: events", ""},
      {status_of(s.count_recent("a", 1)), "no such table: events", ""},
      {status_of(s.recent_ids(1, 1)), "no such table: events", ""},
      {status_of(s.events_in({1, 1}, 1, 1)), "no such table: events", ""},
      {status_of(s.get_filter_options()), "no such table: events", ""},
      {s.update_agent_tags({1}, "a", "b"), "no such table: events", ""},
      {status_of(s.get_drovel_task("t")), "no such table: drovel_tasks", ""},
      {status_of(s.get_drovel_tasks("x")), "no such table: drovel_tasks", ""},
      {status_of(s.get_worker("w")), "no such table: drovel_workers", ""},
      {status_of(s.get_workers(1)), "no such table: drovel_workers", ""},
      {status_of(s.get_drovel_config()), "no such table: drovel_config", ""},
      {status_of(s.get_gitea_config()), "no such table: gitea_config", ""},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result) << c.message;
    EXPECT_EQ(c.result.error().message(), c.message);
    // Errors passed on unchanged have no cause, which the table writes as an empty text.
    const auto* cause = c.result.error().cause();
    EXPECT_EQ(cause ? cause->message() : "", c.cause) << c.message;
  }
}

TEST(EventStoreOpen, FailuresNameTheStep) {
  core::testing::TempDir dir;
  const auto missing = dir.path() / "missing";
  // Opening does not create the directory. The message names the full path of the file, which
  // tells a user where the store was expected.
  auto no_dir = EventStore::open(missing);
  ASSERT_FALSE(no_dir);
  EXPECT_EQ(no_dir.error().message(), "open DB at " + (missing / "gwk_events.db").string());

  // SQLite does not read a file's header until a statement needs it. Garbage therefore passes the
  // opening itself and fails at the first schema statement, whose step the message names.
  ASSERT_TRUE(core::files::write_secret_file(dir.path() / "gwk_events.db", std::string(4096, 'x')));
  auto garbage = EventStore::open(dir.path());
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().message(), "create events schema");
  ASSERT_TRUE(garbage.error().cause());
  EXPECT_EQ(garbage.error().cause()->message(), "file is not a database");
}

TEST(EventStoreOpen, MigratesWorkersWithoutPortAndReopensCurrentFiles) {
  core::testing::TempDir dir;
  {
    // Builds the worker table as it was without a port column, with one row in it, and closes the
    // connection before the store opens the file.
    auto old = value_of(core::sqlite::Database::open(dir.path() / "gwk_events.db", core::sqlite::OpenMode::read_write_create));
    value_of(old.exec(
        "CREATE TABLE drovel_workers (vm_id TEXT PRIMARY KEY, role TEXT NOT NULL DEFAULT '', host TEXT NOT NULL "
        "DEFAULT '', status TEXT NOT NULL DEFAULT 'idle', task_id TEXT, model TEXT, last_seen INTEGER NOT NULL);"
        "INSERT INTO drovel_workers (vm_id, role, host, last_seen) VALUES ('old', 'coder', 'h', 5);"));
  }
  auto store = value_of(EventStore::open(dir.path()));
  // Storing a port works only if opening the store has added the column to the existing table.
  ASSERT_TRUE(store->upsert_worker({.vm_id = "new", .port = 9000, .status = "idle", .last_seen = 6}));
  const auto old = value_of(store->get_worker("old"));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->role, "coder");
  // A row from before the column existed has no port, and the migration must not invent one such
  // as 0.
  EXPECT_EQ(old->port, std::nullopt);
  // Closes the file, so the second open below starts from what is on disk.
  store.reset();

  auto again = value_of(EventStore::open(dir.path()));  // the migration is refused now; open still succeeds
  const auto fresh = value_of(again->get_worker("new"));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->port, 9000);
}

TEST(EventStoreOpen, FilesAreOwnerOnlyFromTheStartAndInWalMode) {
  core::testing::TempDir dir;
  // A umask of 0 takes away no permission bits, so the modes seen below are the ones the store
  // itself asked for.
  const mode_t saved = ::umask(0);  // whatever the umask lets through, the files stay 0600
  auto store = EventStore::open(dir.path());
  // The insert happens while the umask is 0, so the files beside the database are made under it
  // too. The outcome is kept in a bool because a failing ASSERT returns at once and would leave
  // the umask changed for the whole process.
  const bool inserted = store && (*store)->insert(event("a")).has_value();
  ::umask(saved);
  ASSERT_TRUE(inserted);

  const auto db = dir.path() / "gwk_events.db";
  // The store is still open here, which matters: SQLite normally deletes the -wal and -shm files
  // when the last connection closes.
  for (const auto& path : {db, fs::path(db.string() + "-wal"), fs::path(db.string() + "-shm")}) {
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(file_mode(path), 0600u) << path;
  }
  // WAL mode is recorded in the database file, so a separate connection that changes nothing can
  // report it.
  auto raw = value_of(core::sqlite::Database::open(db, core::sqlite::OpenMode::read_only));
  auto mode = value_of(raw.prepare("PRAGMA journal_mode"));
  ASSERT_TRUE(value_of(mode.step()));
  EXPECT_EQ(value_of(mode.column_text(0)), "wal");
}

}  // namespace
}  // namespace pellmoor::server
