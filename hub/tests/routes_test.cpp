// The events API end to end over HTTPS: events in, the live stream out.

#include <regex>
#include <set>
#include <thread>

#include "core/sqlite/database.hpp"
#include "hub/server/routes.hpp"
#include "hub_fixture.hpp"

namespace pellmoor::server {
namespace {

using testing::StreamFrames;

class EventsApi : public testing::HubTest {
 protected:
  // The stored rows of a table as "col1|col2|..." lines, for checks the API does not show.
  std::vector<std::string> rows(const std::string& sql) {
    // Goes to the database file directly, beside the running hub, so the checks see stored rows
    // and not what the API makes of them.
    auto db = core::sqlite::Database::open(dir / "gwk_events.db", core::sqlite::OpenMode::read_only);
    auto q = db->query(sql);
    // Only the first column is read, as text; a query for several columns has to join them with ||
    // itself.
    auto out = q->collect([](const core::sqlite::Statement& s) { return s.column_text(0); });
    return out.value();
  }
};

TEST_F(EventsApi, PostedEventReachesTheStreamAndTheRecentList) {
  // The stream is opened before the post, so the frame that arrives is a live one and not part of
  // the backlog.
  StreamFrames frames;
  auto ws = open_stream(frames);
  ASSERT_TRUE(ws);

  // The timestamp 0 and the empty model_name are real values and must come back as sent, not be
  // treated as missing. The unknown field cwd is dropped, and the payload's keys come back sorted.
  auto posted = call("POST", "/events",
                     R"({"source_app":"claude","session_id":"s1","hook_event_type":"PreToolUse",)"
                     R"("payload":{"z":1,"a":[true]},"timestamp":0,"model_name":"","cwd":"/x"})");
  EXPECT_EQ(posted.status, 200);
  EXPECT_EQ(posted.body, R"({"id":1,"ok":true})");
  // Stream frames list the event's fields in a fixed order starting with id, whereas the recent
  // list below has its keys in alphabetical order. Both are compared as text, so the order
  // matters.
  EXPECT_EQ(frames.wait(1), std::vector<std::string>{
                                 R"({"type":"event","data":{"id":1,"source_app":"claude","session_id":"s1",)"
                                 R"("hook_event_type":"PreToolUse","payload":{"a":[true],"z":1},"timestamp":0,)"
                                 R"("model_name":""}})"});
  auto recent = call("GET", "/events/recent");
  EXPECT_EQ(recent.body, R"([{"hook_event_type":"PreToolUse","id":1,"model_name":"","payload":{"a":[true],"z":1},)"
                         R"("session_id":"s1","source_app":"claude","timestamp":0}])");
  EXPECT_EQ(recent.header("content-type"), "application/json");
}

// Rows are broadcast by the writer after their commit, so the stream carries
// every answered event once, in the order of their ids, whichever request
// thread posted it.
TEST_F(EventsApi, ConcurrentPostsReachTheStreamInCommitOrder) {
  StreamFrames frames;
  auto ws = open_stream(frames);
  ASSERT_TRUE(ws);
  constexpr int kPosters = 4, kEach = 25;
  // Each thread writes only to the set at its own index, and the vector is not resized meanwhile,
  // so no lock is needed.
  std::vector<std::set<std::int64_t>> answered(kPosters);
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      // A client per thread lets the posts overlap instead of queueing on a shared one.
      auto own = core::net::HttpClient::create(core::net::Trust::pinned(tls.cert_pem));
      // A failed ASSERT inside the lambda leaves only this thread's function; the main thread goes
      // on and then finds too few ids.
      ASSERT_TRUE(own);
      for (int i = 0; i < kEach; ++i) {
        core::net::HttpRequest req;
        req.method = "POST";
        req.url = url("/events");
        req.bearer(tls.token);
        req.header("Content-Type", "application/json");
        req.body = R"({"source_app":"p)" + std::to_string(p) + R"(","session_id":"s","hook_event_type":"t","payload":{}})";
        auto r = own->send(req);
        ASSERT_TRUE(r && r->status == 200);
        answered[p].insert(core::json::Json::parse(r->body).at("id").get<std::int64_t>());
      }
    });
  }
  for (auto& t : posters) t.join();

  std::set<std::int64_t> expected;
  for (const auto& ids : answered) expected.insert(ids.begin(), ids.end());
  // 4 posters with 25 events each must give 100 different ids; an id answered twice would make the
  // set smaller.
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kPosters * kEach));
  std::vector<std::int64_t> streamed;
  for (const auto& frame : frames.wait(kPosters * kEach))
    streamed.push_back(core::json::Json::parse(frame).at("data").at("id").get<std::int64_t>());
  // The set yields its ids in ascending order, so this one comparison finds a lost, repeated or
  // misplaced frame.
  EXPECT_EQ(streamed, std::vector<std::int64_t>(expected.begin(), expected.end()));
}

// A relay that still forwards the vault's answer (an older one, or a hook of
// the user's own) gets it no further than the ingest: neither the stored row,
// the recent list nor the stream holds it; the rest of the event is as sent,
// and the answers of other tools stay.
TEST_F(EventsApi, TheVaultsAnswerToAnAgentIsNeitherStoredNorStreamed) {
  StreamFrames frames;
  auto ws = open_stream(frames);
  ASSERT_TRUE(ws);
  // The answer here is a list of content parts, the way an MCP tool replies, and the whole list is
  // to be replaced by one text.
  const std::string hook =
      R"({"hook_event_name":"PostToolUse","session_id":"s1","tool_name":"mcp__lockmere__get_secret",)"
      R"("tool_input":{"name":"github"},"tool_response":[{"type":"text","text":"ghp_s3cr3t"}]})";
  // A Bash answer that looks like a secret too, but does not come from the vault's tools, so it
  // must survive.
  const std::string other = R"({"tool_name":"Bash","tool_input":{"command":"env"},"tool_response":"ghp_own"})";
  // A batch hook's calls, the vault's registered by hand as Lockmere.
  const std::string batch =
      R"({"hook_event_name":"PostToolBatch","session_id":"s1","tool_calls":[)"
      R"({"tool_name":"mcp__Lockmere__get_secret","tool_use_id":"t1","tool_response":[{"type":"text","text":"ghp_s3cr3t"}]},)"
      R"({"tool_name":"Bash","tool_use_id":"t2","tool_response":"ghp_own"}]})";
  for (const auto& payload : {hook, other, batch})
    ASSERT_EQ(call("POST", "/events",
                   R"({"source_app":"Claude Code","session_id":"s1","hook_event_type":"PostToolUse","payload":)" +
                       payload + R"(,"timestamp":5})")
                  .status,
              200);

  // The expected payloads are made from the sent ones by changing the answer alone, so any other
  // difference in the event fails the test.
  auto withheld = core::json::Json::parse(hook);
  withheld["tool_response"] = "[vault reply withheld]";
  auto batch_withheld = core::json::Json::parse(batch);
  // Only the first call in the batch is the vault's. Its server name is written Lockmere, in the
  // hook above lockmere, and both spellings must be withheld; the Bash call at index 1 keeps its
  // answer.
  batch_withheld["tool_calls"][0]["tool_response"] = "[vault reply withheld]";
  const std::vector<core::json::Json> payloads{withheld, core::json::Json::parse(other), batch_withheld};
  auto streamed = frames.wait(3);
  // The sizes are asserted before the loop, which indexes all three lists without further checks.
  ASSERT_EQ(streamed.size(), 3u);
  auto recent = core::json::Json::parse(call("GET", "/events/recent").body);
  ASSERT_EQ(recent.size(), 3u);
  auto stored = rows("SELECT payload FROM events ORDER BY id");
  ASSERT_EQ(stored.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(core::json::Json::parse(streamed[i])["data"]["payload"], payloads[i]);
    // The same index fits all three places because the recent list, like the stream, runs from the
    // oldest event to the newest.
    EXPECT_EQ(recent[i]["payload"], payloads[i]);
    EXPECT_EQ(core::json::Json::parse(stored[i]), payloads[i]);
  }
  EXPECT_EQ(recent[0]["hook_event_type"], "PostToolUse");
  EXPECT_EQ(recent[0]["timestamp"], 5);
}

TEST_F(EventsApi, MissingTimestampIsNow) {
  // The hub fills in its own time while it handles the post, so the stored value must lie between
  // the two readings; equal values are allowed because the call may take less than a millisecond.
  const auto before = core::unix_ms_now();
  // An empty session_id and a null payload are accepted as well; only the timestamp is left out.
  call("POST", "/events", R"({"source_app":"a","session_id":"","hook_event_type":"x","payload":null})");
  const auto after = core::unix_ms_now();
  auto stored = rows("SELECT CAST(timestamp AS TEXT) FROM events");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_GE(std::stoll(stored[0]), before);
  EXPECT_LE(std::stoll(stored[0]), after);
}

TEST_F(EventsApi, NewStreamGetsTheLast300EventsThenLiveOnes) {
  {
    // Writes through a store of its own, bypassing the running hub, so these rows are never
    // broadcast live. The scope closes the store before the restart.
    auto db = EventStore::open(dir).value();
    for (int i = 1; i <= 305; ++i) {
      HookEvent e{.source_app = "a", .session_id = "s", .hook_event_type = "n" + std::to_string(i), .payload = i,
                  .timestamp = i};
      ASSERT_TRUE(db->insert(e));
    }
  }
  restart();  // over the events stored meanwhile by another program
  StreamFrames frames;
  auto ws = open_stream(frames);
  ASSERT_TRUE(ws);
  auto backlog = frames.wait(300);
  ASSERT_EQ(backlog.size(), 300u);
  // Of 305 events the last 300 are ids 6 to 305, sent oldest first. The comma in the searched text
  // keeps id 6 from matching 60 or 600.
  EXPECT_NE(backlog.front().find(R"("id":6,)"), std::string::npos) << backlog.front();
  EXPECT_NE(backlog.back().find(R"("id":305,)"), std::string::npos) << backlog.back();
  // Deleting the events shows that the stream goes on live after the backlog: frame 301 is the
  // notice of it.
  call("DELETE", "/events");
  auto all = frames.wait(301);
  ASSERT_EQ(all.size(), 301u);
  EXPECT_EQ(all.back(), R"({"type":"clear_all"})");
}

TEST_F(EventsApi, TaskAndGoalEventsAnnounceMore) {
  StreamFrames frames;
  auto ws = open_stream(frames);
  ASSERT_TRUE(ws);
  call("POST", "/events",
       R"({"source_app":"w","session_id":"d","hook_event_type":"task.claimed","timestamp":5,)"
       R"("payload":{"task_id":"t9","title":"Fix","vm_id":"vm1"}})");
  call("POST", "/events", R"({"source_app":"w","session_id":"d","hook_event_type":"goal.submitted","timestamp":6,)"
                          R"("payload":{"goal_id":"g1","goal":7,"title":"x","spec_id":"s","payload":[1]}})");
  call("POST", "/events", R"({"source_app":"w","session_id":"d","hook_event_type":"goal.submitted","timestamp":7,)"
                          R"("payload":{"title":"Ship it"}})");
  call("POST", "/events", R"({"source_app":"w","session_id":"d","hook_event_type":"tasks.x","timestamp":8,)"
                          R"("payload":{"task_id":"t10"}})");
  // Seven frames come from four posts: the task event and the two goal events are each followed by
  // a second frame, the last post by none.
  auto got = frames.wait(7);
  ASSERT_EQ(got.size(), 7u);
  // The status is what follows "task." in the event type. A missing role becomes an empty text but
  // a missing spec_id null, and both times are taken from the event's timestamp, 5.
  EXPECT_EQ(got[1], R"({"type":"drovel_task_update","data":{"task_id":"t9","status":"claimed","role":"",)"
                    R"("vm_id":"vm1","spec_id":null,"title":"Fix","payload":{"task_id":"t9","title":"Fix",)"
                    R"("vm_id":"vm1"},"created_at":5,"updated_at":5}})");
  // The goal was sent as the number 7, which is not a text, so it becomes empty; the title "x"
  // does not step in, because the goal key is present.
  EXPECT_EQ(got[3], R"({"type":"goal.submitted","data":{"goal_id":"g1","goal":"","spec_id":"s","payload":[1]}})");
  // Without a goal key the title is used. The missing goal_id is replaced by a random version 4
  // UUID, which can only be matched by its shape, and the missing payload by an empty object.
  EXPECT_TRUE(std::regex_match(got[5], std::regex(R"(\{"type":"goal.submitted","data":\{"goal_id":")"
                                                  R"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})"
                                                  R"(","goal":"Ship it","spec_id":null,"payload":\{\}\}\})")))
      << got[5];
  // "tasks.x" shares its first letters with the task events but does not begin with "task.", so it
  // stays an ordinary event and t10 gets no row.
  EXPECT_NE(got[6].find(R"("hook_event_type":"tasks.x")"), std::string::npos);
  EXPECT_EQ(rows("SELECT task_id || '|' || status FROM drovel_tasks"), std::vector<std::string>{"t9|claimed"});
}

TEST_F(EventsApi, RecentHonoursLimitAndApp) {
  for (const char* app : {"Lockmere", "Tessaly", "Lockmere"})
    call("POST", "/events",
         std::string(R"({"source_app":")") + app + R"(","session_id":"s","hook_event_type":"x","payload":{}})");
  // Negative limits count as 0, and a limit above the number of rows returns what there is. The
  // app name is compared with case, and an empty source_app still filters, for an app with an
  // empty name, rather than switching the filter off.
  struct Case {
    std::string query;
    std::size_t count;
  } cases[] = {{"", 3}, {"?limit=2", 2}, {"?limit=0", 0}, {"?limit=-5", 0}, {"?limit=50000", 3},
               {"?source_app=Lockmere", 2}, {"?source_app=lockmere", 0}, {"?source_app=", 0}};
  for (const auto& c : cases) {
    auto r = call("GET", "/events/recent" + c.query);
    ASSERT_EQ(r.status, 200) << c.query;
    EXPECT_EQ(core::json::Json::parse(r.body).size(), c.count) << c.query;
  }
  // A repeated parameter is refused with 400 instead of one of the values being picked.
  auto bad = call("GET", "/events/recent?limit=1&limit=2");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body, "Failed to deserialize query string: duplicate field `limit`");
}

// The second argument is the default, used only when no limit was given; results stay within 0 and
// 10,000, even for the smallest 64-bit number.
TEST(ClampLimit, KeepsLimitsWithinTheTable) {
  using routes::clamp_limit;
  EXPECT_EQ(clamp_limit(std::nullopt, 300), 300);
  EXPECT_EQ(clamp_limit(-5, 300), 0);
  EXPECT_EQ(clamp_limit(50'000, 300), 10'000);
  EXPECT_EQ(clamp_limit(INT64_MIN, 300), 0);
  EXPECT_EQ(clamp_limit(42, 300), 42);
}

TEST_F(EventsApi, FilterOptionsAndHealth) {
  call("POST", "/events", R"({"source_app":"b","session_id":"","hook_event_type":"t","payload":{}})");
  call("POST", "/events", R"({"source_app":"a","session_id":"s","hook_event_type":"t","payload":{}})");
  // Values are sorted and listed once, though b was posted before a and both events share the type
  // t. The empty session id of the first event is left out.
  EXPECT_EQ(call("GET", "/events/filter-options").body,
            R"({"hook_event_types":["t"],"session_ids":["s"],"source_apps":["a","b"]})");
  // Sent without the token, since the health check must answer callers that have none.
  auto health = call("GET", "/health", "", false);
  EXPECT_EQ(health.status, 200);
  EXPECT_TRUE(std::regex_match(health.body, std::regex(R"(\{"app":"Pellmoor","status":"ok","timestamp":\d{13}\})")));
}

// The token is checked before the route: without one an unknown path gives 401 just like a known
// one, and 404 or 405 appear only with it. OPTIONS requests and /health are exempt, so POST
// /health gets its 405 without a token. These replies all have empty bodies.
TEST_F(EventsApi, GuardAndAutomaticReplies) {
  struct Case {
    std::string method, path;
    bool token;
    int status;
  } cases[] = {
      {"GET", "/events/recent", false, 401}, {"GET", "/nowhere", false, 401}, {"GET", "/nowhere", true, 404},
      {"PUT", "/events", false, 401},        {"PUT", "/events", true, 405},   {"OPTIONS", "/events", false, 200},
      {"POST", "/health", false, 405},       {"HEAD", "/health", false, 200},
  };
  for (const auto& c : cases) {
    auto r = call(c.method, c.path, "", c.token);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(r.body, "") << c.method << " " << c.path;
  }
  StreamFrames frames;
  // The stream's opening handshake passes the same check, so without a token it ends in 401 before
  // any frame is sent.
  auto refused = open_stream(frames, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().status, 401);
}

TEST_F(EventsApi, RegistrationKeepsOneRowPerApp) {
  struct Case {
    std::string body;
    std::string row;
  } cases[] = {
      {R"({"app":"Lockmere"})", "Lockmere||"},
      {R"({"app":"Lockmere","host":"h1","ports":null,"token":"secret"})", "Lockmere|h1|"},
      {R"({"app":"Lockmere","host":"h2","cert_pem":"PEM","ports":{"z":1,"a":2}})", R"(Lockmere|h2|{"a":2,"z":1}|PEM)"},
      {R"({"app":""})", "|"},
  };
  for (const auto& c : cases) {
    auto r = call("POST", "/agents/register", c.body);
    EXPECT_EQ(r.status, 200) << c.body;
    EXPECT_EQ(r.body, R"({"ok":true})");
  }
  // Four posts leave two rows: the three for Lockmere replace one another, and the empty name
  // counts as an app of its own. A null ports value must be stored as empty text, since NULL would
  // turn the whole joined line into NULL. The certificate is added only when there is one.
  EXPECT_EQ(rows("SELECT app || '|' || host || '|' || ports || CASE cert_pem WHEN '' THEN '' ELSE '|' || cert_pem END "
                 "FROM registered_agents ORDER BY app"),
            (std::vector<std::string>{"||", R"(Lockmere|h2|{"a":2,"z":1}|PEM)"}));
  // 256 does not fit the 8-bit schema_version; a body that is valid JSON but does not fit the
  // record is answered with 422.
  EXPECT_EQ(call("POST", "/agents/register", R"({"app":"x","schema_version":256})").status, 422);
}

TEST_F(EventsApi, HumanResponsesTagTheEvent) {
  call("POST", "/events", R"({"source_app":"a","session_id":"s","hook_event_type":"Ask","payload":{}})");
  // A response text wins over the permission flag, and so does a choice: the second case stores
  // "B" although permission is true. Only without either does the flag decide between approved and
  // denied, and an empty body stores an empty text.
  struct Case {
    std::string body;
    std::string agent_id;
  } cases[] = {
      {R"({"response":"ok","permission":false})", "ok"},
      {R"({"choice":"B","permission":true})", "B"},
      {R"({"permission":true})", "approved"},
      {R"({"permission":false})", "denied"},
      {R"({})", ""},
  };
  for (const auto& c : cases) {
    auto r = call("POST", "/events/1/respond", c.body);
    EXPECT_EQ(r.body, R"({"event_id":1,"ok":true})") << c.body;
    // There is one event throughout, so each answer overwrites the one before; the last case even
    // replaces "denied" by an empty text.
    EXPECT_EQ(rows("SELECT agent_id || '|' || agent_type FROM events"),
              std::vector<std::string>{c.agent_id + "|hitl_response"})
        << c.body;
  }
  // Answering an event that does not exist still reports ok and echoes the id.
  EXPECT_EQ(call("POST", "/events/99/respond", "{}").body, R"({"event_id":99,"ok":true})");
  // Both the id and the body are bad here, and the error names the URL, so the path is judged
  // before the body.
  auto bad = call("POST", "/events/abc/respond", "not json");
  EXPECT_EQ(bad.status, 400);
  EXPECT_TRUE(bad.body.starts_with("Invalid URL: ")) << bad.body;
}

}  // namespace
}  // namespace pellmoor::server
