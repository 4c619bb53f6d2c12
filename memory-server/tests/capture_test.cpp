/*
 * Runs the memory server as a process against a Postgres shared by the tests, posts captures over
 * HTTP and then checks both the server's replies and the rows themselves. A capture is
 * acknowledged before its memory exists, so the tests poll with eventually before they count
 * memories. Because rows from other tests may be present, each test uses its own cwd folder, which
 * becomes the project it filters on. The later tests break things on purpose: a row the store
 * refuses, a killed server and a stopped database.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "core/pg/connection.hpp"
#include "core/testing/eventually.hpp"
#include "memory-server/tests/memory_server.hpp"

namespace {

using core::json::Json;
using core::testing::eventually;
using core::testing::PostgresEnvironment;
using neurovel::testing::MemoryServer;

// A connection of the test's own, beside the server's, so that rows can be checked even while the
// server is down.
core::pg::Connection database() { return *core::pg::Connection::open(PostgresEnvironment::server().database_url()); }

// Runs a query whose first column is a number. A failed query is reported and gives -1, which no
// expected count equals.
std::int64_t count(const std::string& sql, const std::vector<core::pg::Param>& params = {}) {
  auto db = database();
  auto rows = db.query(sql, params);
  EXPECT_TRUE(rows) << rows.error().message();
  return rows ? std::stoll(rows->text(0, 0)) : -1;
}

TEST(Capture, EachKindOfToolCallBecomesItsMemory) {
  MemoryServer s;
  ASSERT_TRUE(s.started());
  Json calls[] = {
      {{"tool_name", "Edit"}, {"tool_input", {{"file_path", "/w/kinds/a.cpp"}, {"new_string", "x"}}}, {"cwd", "/w/kinds"}},
      {{"tool_name", "Write"}, {"tool_input", {{"file_path", "/w/kinds/b.md"}, {"content", "y"}}}, {"cwd", "/w/kinds"}},
      {{"tool_name", "MultiEdit"}, {"tool_input", {{"file_path", "/w/kinds/c.h"}, {"edits", Json::array()}}}, {"cwd", "/w/kinds/"}},
      {{"tool_name", "Bash"}, {"tool_input", {{"command", "false"}}}, {"tool_response", {{"error", "exit 1"}}}, {"cwd", "/w/kinds"}},
      {{"tool_name", "Grep"}, {"tool_input", {{"pattern", "z"}}}, {"session_id", "sess-k"}, {"cwd", "/w/kinds"}},
  };
  for (const auto& call : calls) {
    auto r = s.call("POST", "/capture", call);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["queued"], true);
  }
  // Once nothing is pending, each of the five captures has been dealt with, so the list read below
  // is complete.
  ASSERT_TRUE(eventually([&] { return s.call("GET", "/pipeline/status").body["pending_bronze"] == 0; }));
  auto status = s.call("GET", "/pipeline/status").body;
  EXPECT_EQ(status["pipeline"], "running");
  // At least, not exactly: captures of other tests on the same database count towards today as
  // well.
  EXPECT_GE(status["processed_today"].get<int>(), 5);

  auto items = s.call("GET", "/memories?project=kinds&limit=50&offset=0").body["items"];
  // Five items also show that "/w/kinds/" with its trailing slash lands in the same project as
  // "/w/kinds".
  ASSERT_EQ(items.size(), 5u) << items.dump();
  // The first tag is the tool's name, which tells the five memories apart whatever order they are
  // listed in.
  std::map<std::string, std::pair<std::string, Json>> by_tool;  // tool → type, source_file
  for (const auto& m : items) by_tool[m["tags"][0]] = {m["type"], m["source_file"]};
  EXPECT_EQ(by_tool["Edit"], std::make_pair(std::string("file_edit"), Json("/w/kinds/a.cpp")));
  EXPECT_EQ(by_tool["Write"], std::make_pair(std::string("file_edit"), Json("/w/kinds/b.md")));
  EXPECT_EQ(by_tool["MultiEdit"], std::make_pair(std::string("file_edit"), Json("/w/kinds/c.h")));
  // The error in the tool's response outweighs the tool itself: this Bash call becomes an "error",
  // where one that succeeds would be a "tool_call".
  EXPECT_EQ(by_tool["Bash"], std::make_pair(std::string("error"), Json(nullptr)));
  EXPECT_EQ(by_tool["Grep"], std::make_pair(std::string("tool_call"), Json(nullptr)));
  // Only the Grep call carries a session_id, so this test adds one session.
  EXPECT_GE(s.call("GET", "/stats").body["total_sessions"].get<int>(), 1);
}

// A hook that still sends the vault's answer to the agent gets it no further
// than the route: neither the captured row nor its memory holds it, and the
// answer of any other tool is kept as it came.
TEST(Capture, TheVaultsAnswerToTheAgentIsNotKept) {
  MemoryServer s;
  ASSERT_TRUE(s.started());
  const Json read = {{"tool_name", "mcp__lockmere__get_secret"}, {"tool_input", {{"name", "github"}}},
                     {"tool_response", Json::array({{{"type", "text"}, {"text", "ghp_capture_s3cr3t"}}})},
                     {"cwd", "/w/vault-read"}};
  const Json other = {{"tool_name", "Bash"}, {"tool_input", {{"command", "env"}}},
                      {"tool_response", {{"stdout", "OWN=ghp_own_output"}}}, {"cwd", "/w/vault-read"}};
  for (const auto& call : {read, other}) ASSERT_EQ(s.call("POST", "/capture", call).status, 200);
  // Waits until both memories exist; before that, finding no secret in the memories would prove
  // nothing.
  ASSERT_TRUE(eventually([&] { return count("SELECT count(*) FROM memories WHERE project = 'vault-read'") == 2; }));
  EXPECT_EQ(count("SELECT count(*) FROM captures WHERE body LIKE '%ghp_capture_s3cr3t%'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM memories WHERE content LIKE '%ghp_capture_s3cr3t%'"), 0);
  // Only the reply is replaced by the marker. The input, which names the secret but does not hold
  // its value, is kept in the same row.
  EXPECT_EQ(count("SELECT count(*) FROM captures WHERE body::jsonb -> 'tool_response' = '\"[vault reply withheld]\"' "
                  "AND body::jsonb -> 'tool_input' = '{\"name\": \"github\"}'"),
            1);
  EXPECT_EQ(count("SELECT count(*) FROM captures WHERE body LIKE '%ghp_own_output%'"), 1);

  // A batch hook's calls, the vault's from a server registered as Lockmere.
  const Json batch = {{"hook_event_name", "PostToolBatch"},
                      {"cwd", "/w/vault-batch"},
                      {"tool_calls",
                       {{{"tool_name", "mcp__Lockmere__get_secret"}, {"tool_response", "ghp_batch_s3cr3t"}},
                        {{"tool_name", "Read"}, {"tool_response", "ghp_batch_own"}}}}};
  // The capital L shows that the server's name is matched without regard to case. Within the one
  // row the vault's reply is replaced and the Read reply beside it stays. The row can be checked
  // at once, since it is stored before the route answers.
  ASSERT_EQ(s.call("POST", "/capture", batch).status, 200);
  EXPECT_EQ(count("SELECT count(*) FROM captures WHERE body LIKE '%ghp_batch_s3cr3t%'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM captures WHERE body::jsonb -> 'tool_calls' -> 0 -> 'tool_response' = "
                  "'\"[vault reply withheld]\"' AND body LIKE '%ghp_batch_own%'"),
            1);

  // A secret the agent writes: its values stay out of the row and the memory, the field's name goes.
  const Json write = {{"tool_name", "mcp__lockmere__update_secret"},
                      {"tool_input", {{"name", "gh"}, {"fields", {{"token", "ghp_written_s3cr3t"}}}}},
                      {"tool_response", "{\"updated\": \"gh\"}"},
                      {"cwd", "/w/vault-write"}};
  ASSERT_EQ(s.call("POST", "/capture", write).status, 200);
  ASSERT_TRUE(eventually([&] { return count("SELECT count(*) FROM memories WHERE project = 'vault-write'") == 1; }));
  EXPECT_EQ(count("SELECT count(*) FROM captures WHERE body LIKE '%ghp_written_s3cr3t%'"), 0);
  // The marker takes the place of the value only, so the memory still tells which field was
  // written. "fields" comes before "name" because the JSON object sorts its keys.
  EXPECT_EQ(count("SELECT count(*) FROM memories WHERE project = 'vault-write' AND content = "
                  "'mcp__lockmere__update_secret: {\"fields\":{\"token\":\"[vault reply withheld]\"},\"name\":\"gh\"}'"),
            1);
}

// A capture that cannot become a memory fails alone: the captures of its
// batch and every later one still do, and it is kept aside with its error.
TEST(Capture, OneCaptureThatCannotBeStoredNeverStopsThePipeline) {
  MemoryServer s;
  ASSERT_TRUE(s.started());
  auto db = database();
  // The store refuses one text, as it would refuse any row it cannot keep.
  ASSERT_TRUE(db.execute("ALTER TABLE memories ADD CONSTRAINT refuses_poison CHECK (content NOT LIKE '%poison-pill%')"));
  // The first two are too long in one name and are expected to be stored with it cut; only the
  // third is refused by the constraint.
  struct Poison {
    const char* name;
    Json call;
  } poisons[] = {
      {"folder name of 8 000 bytes", {{"tool_name", "Read"}, {"cwd", "/w/" + std::string(8000, 'p')}}},
      {"tool name of 8 000 bytes", {{"tool_name", std::string(8000, 't')}, {"cwd", "/w/poisoned"}}},
      {"a row the store refuses", {{"tool_name", "Bash"}, {"tool_input", {{"command", "poison-pill"}}}, {"cwd", "/w/poisoned"}}},
  };
  // Taken beforehand because the count covers the whole database, so the checks below compare the
  // difference.
  const auto failed_before = s.call("GET", "/pipeline/status").body.value("failed", 0);
  const Json good{{"tool_name", "Bash"}, {"tool_input", {{"command", "good"}}}, {"cwd", "/w/after-poison"}};
  int goods = 0;
  for (const auto& poison : poisons) {
    SCOPED_TRACE(poison.name);
    // Stored behind the server's back, so that the poison and ten good ones
    // make one batch when the next capture wakes the pipeline.
    std::string rows = "INSERT INTO captures (body) VALUES ($1)";
    // Ten more rows that all reuse the second parameter, making eleven in the statement with the
    // poison first.
    for (int i = 0; i < 10; ++i) rows += ", ($2)";
    ASSERT_TRUE(db.query(rows, {core::json::compact(poison.call), core::json::compact(good)}));
    ASSERT_EQ(s.call("POST", "/capture", good).status, 200);
    // Ten good rows from the statement and the one just posted; after the three rounds the total
    // is 33.
    goods += 11;
    // A refused capture must leave the pending count too, or this wait would never end.
    ASSERT_TRUE(eventually([&] { return s.call("GET", "/pipeline/status").body["pending_bronze"] == 0; }))
        << s.call("GET", "/pipeline/status").text;
    EXPECT_EQ(count("SELECT count(*) FROM memories WHERE project = 'after-poison'"), goods);
  }
  // The long folder name became a memory whose project is cut to at most 256 bytes; the next check
  // asks the same of the long tool name in the tag.
  EXPECT_EQ(count("SELECT count(*) FROM memories WHERE project LIKE 'ppp%' AND octet_length(project) <= 256"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM memories WHERE tags[1] LIKE 'ttt%' AND octet_length(tags[1]) <= 256"), 1);
  auto status = s.call("GET", "/pipeline/status").body;
  // One more failure for three poisons: the two long names were stored and only the refused row
  // was set aside.
  EXPECT_EQ(status["failed"], failed_before + 1) << status.dump();
  // The failed capture keeps its body and the database's error, which names the constraint, and
  // its processed_at stays null.
  EXPECT_EQ(count("SELECT count(*) FROM captures WHERE body LIKE '%poison-pill%' AND processed_at IS NULL "
                  "AND error LIKE '%refuses_poison%'"),
            1);

  // A restart takes none of it up again, and new captures go on.
  ASSERT_TRUE(s.server().start());
  ASSERT_EQ(s.call("POST", "/capture", good).status, 200);
  EXPECT_TRUE(eventually([&] { return count("SELECT count(*) FROM memories WHERE project = 'after-poison'") == goods + 1; }));
  // Unchanged after the restart, so the failed capture was not tried and counted a second time.
  EXPECT_EQ(s.call("GET", "/pipeline/status").body["failed"], failed_before + 1);
  // The table outlives this test, so the constraint has to go before other tests store their
  // memories.
  ASSERT_TRUE(db.execute("ALTER TABLE memories DROP CONSTRAINT refuses_poison"));
}

TEST(Capture, NoAcknowledgedCaptureIsLostToKillNine) {
  MemoryServer s;
  ASSERT_TRUE(s.started());
  std::mutex mutex;
  std::set<std::int64_t> acknowledged;
  // Each round starts the server, loads it from three threads and kills it in the middle of the
  // work; the ids it acknowledged add up over all twenty rounds.
  for (int round = 0; round < 20; ++round) {
    if (round > 0) ASSERT_TRUE(s.server().start()) << "round " << round;
    std::atomic<bool> stop{false};
    std::atomic<int> this_round{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t)
      senders.emplace_back([&, t] {
        while (!stop) {
          auto r = s.call("POST", "/capture",
                          Json{{"tool_name", "Bash"}, {"tool_input", {{"command", "echo " + std::to_string(t)}}},
                               {"cwd", "/w/killed"}});
          // Without a 200 nothing was promised: the row may or may not have been stored, so the id
          // is not counted.
          if (r.status != 200) continue;
          // The three senders share the set, which is not safe to change from several threads at
          // once.
          std::lock_guard lock(mutex);
          acknowledged.insert(r.body["id"].get<std::int64_t>());
          ++this_round;
        }
      });
    // The threshold runs from 5 to 11 and starts over (round 6 waits for 11, round 7 for 5), so
    // the kill falls at varying points. It is an EXPECT because leaving the test here would
    // destroy threads not yet joined, which ends the whole program.
    EXPECT_TRUE(eventually([&] { return this_round >= 5 + round % 7; }));
    // The kill comes before stop is set, so the senders are still posting when the process dies.
    s.server().kill();
    stop = true;
    for (auto& t : senders) t.join();
  }
  std::string ids = "{";
  // Builds a Postgres array literal such as {3,4,9}; the size is above 1 once an id follows the
  // brace, which is when a comma is due.
  for (auto id : acknowledged) ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
  ids += "}";
  // The set holds distinct ids, so equal counts mean that no acknowledged capture is missing.
  EXPECT_EQ(count("SELECT count(*) FROM captures WHERE id = ANY ($1::bigint[])", {ids}),
            static_cast<std::int64_t>(acknowledged.size()));

  // What was left pending is taken up by the next run.
  ASSERT_TRUE(s.server().start());
  EXPECT_TRUE(eventually([&] {
    return count("SELECT count(*) FROM captures WHERE processed_at IS NULL AND id = ANY ($1::bigint[])", {ids}) == 0;
  }));
  // The join drops a capture whose memory_id is null or points at no memory, so equal counts show
  // that each was really turned into one, not just marked processed.
  EXPECT_EQ(count("SELECT count(*) FROM memories m JOIN captures c ON c.memory_id = m.id WHERE c.id = ANY ($1::bigint[])",
                  {ids}),
            static_cast<std::int64_t>(acknowledged.size()));
}

TEST(Capture, ADatabaseUpAfterTheServerIsServedWithoutARestart) {
  auto& postgres = PostgresEnvironment::server();
  // Stopped before the server starts, so the server has never had a connection when the first
  // requests arrive.
  ASSERT_TRUE(postgres.stop());
  MemoryServer s;
  ASSERT_TRUE(s.started());
  // Each of these routes needs the database and must answer 503 with an error text, not hang or
  // end the process.
  for (const char* path : {"/memories", "/stats", "/pipeline/status", "/specs?project="}) {
    auto r = s.call("GET", path);
    EXPECT_EQ(r.status, 503) << path;
    EXPECT_TRUE(r.body["error"].is_string()) << r.text;
  }
  // A capture that cannot be stored is refused, not acknowledged, so the hook never gets a 200 for
  // a lost row.
  EXPECT_EQ(s.call("POST", "/capture", Json{{"tool_name", "Read"}}).status, 503);
  EXPECT_EQ(s.call("GET", "/health").body["database"], "not reached");

  ASSERT_TRUE(postgres.start());
  // This one request must succeed without a retry, so the server has to connect, and make its
  // tables if needed, while serving it.
  auto r = s.call("GET", "/memories");
  EXPECT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(s.call("GET", "/health").body["database"], "reached");
  // A wait of zero milliseconds only asks whether the process has ended; false means it is still
  // running.
  EXPECT_FALSE(s.server().process().wait(std::chrono::milliseconds(0)));  // the same process throughout
}

}  // namespace
