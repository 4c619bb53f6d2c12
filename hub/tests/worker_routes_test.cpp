// Worker heartbeats and list, and the proxy to the VM manager.

#include "outgoing_fixture.hpp"

namespace pellmoor::server {
namespace {

using core::testing::CapturedOutput;
using testing::StreamFrames;
using testing::without_times;

using WorkersApi = testing::HubTest;

TEST_F(WorkersApi, HeartbeatsKeepOneRowPerWorkerAndAnnounceEach) {
  // The stream is opened before the first heartbeat, so that both announcements reach it.
  StreamFrames frames;
  auto ws = open_stream(frames);
  ASSERT_TRUE(ws);
  EXPECT_EQ(call("POST", "/drovel/workers/heartbeat",
                 R"({"vm_id":"w","role":"r","host":"h","port":9,"task_id":"t","model":"m","status":"busy"})")
                .body,
            R"({"ok":true})");
  EXPECT_EQ(call("POST", "/drovel/workers/heartbeat", R"({"vm_id":"w","role":"r2","host":"h"})").status, 200);

  auto sent = frames.wait(2);
  ASSERT_EQ(sent.size(), 2u);
  // The times vary from run to run, so they are compared as T.
  EXPECT_EQ(without_times(sent[0]), R"({"type":"worker_update","data":{"vm_id":"w","role":"r","host":"h","port":9,)"
                                    R"("status":"busy","task_id":"t","model":"m","last_seen":T}})");
  // The second heartbeat replaces the row instead of merging into it: port, task and model, which
  // it leaves out, are gone, and the missing status becomes idle.
  EXPECT_EQ(without_times(sent[1]),
            R"({"type":"worker_update","data":{"vm_id":"w","role":"r2","host":"h","status":"idle","last_seen":T}})");
  auto second_seen = testing::json_of(sent[1])["data"]["last_seen"].get<std::int64_t>();
  auto listed = testing::json_of(call("GET", "/drovel/workers").body);
  ASSERT_EQ(listed.size(), 1u);
  // The list must carry the very time that was announced, which ties the stored row to the second
  // frame.
  EXPECT_EQ(listed[0]["last_seen"], second_seen);
  EXPECT_FALSE(listed[0].contains("port"));
}

TEST_F(WorkersApi, ListLooksBackAsFarAsAsked) {
  {
    // The rows go straight into the store because the test needs workers last seen at chosen times
    // in the past.
    auto db = EventStore::open(dir).value();
    const std::int64_t now = core::unix_ms_now();
    // Ages are in milliseconds while the query counts seconds: 90'000 is 90 seconds, outside the
    // default window but inside ttl_secs=120, and 3'600'000 needs more than an hour, such as 7200.
    for (auto [vm, age] : {std::pair{"fresh", 0}, std::pair{"minute", 90'000}, std::pair{"hour", 3'600'000}})
      ASSERT_TRUE(db->upsert_worker({.vm_id = vm, .role = "", .host = "", .status = "idle", .last_seen = now - age}));
  }
  struct Case {
    std::string query;
    std::vector<std::string> vm_ids;  // newest first
  };
  // The last two rows sit at different limits. 18446744073709551615 is the largest unsigned 64-bit
  // number. 9223372036854776 fits easily as seconds, but times 1000 it is 9223372036854776000,
  // which is 193 above the largest signed 64-bit number.
  for (const Case& c : std::vector<Case>{
           {"", {"fresh"}},
           {"?ttl_secs=120", {"fresh", "minute"}},
           {"?all=true", {"fresh", "minute", "hour"}},
           {"?all=false&ttl_secs=7200", {"fresh", "minute", "hour"}},
           // A ttl whose milliseconds pass the 64-bit range means every worker, not an overflowed window.
           {"?ttl_secs=18446744073709551615", {"fresh", "minute", "hour"}},
           {"?ttl_secs=9223372036854776", {"fresh", "minute", "hour"}},
       }) {
    auto r = call("GET", "/drovel/workers" + c.query);
    ASSERT_EQ(r.status, 200) << c.query;
    std::vector<std::string> got;
    const auto workers = testing::json_of(r.body);
    for (const auto& w : workers) got.push_back(w["vm_id"]);
    EXPECT_EQ(got, c.vm_ids) << c.query;
  }
  // A malformed value is refused instead of falling back to the default window.
  for (const char* bad : {"?all=1", "?ttl_secs=-5"}) EXPECT_EQ(call("GET", std::string("/drovel/workers") + bad).status, 400);
}

class VmProxy : public testing::HubTest {
 protected:
  // The URL is pasted into the JSON body as it is, so it must hold no quotes or backslashes.
  void configure(const std::string& url) {
    ASSERT_EQ(call("POST", "/drovel/configure", R"({"url":")" + url + "\"}").body, R"({"ok":true})");
  }
};

TEST_F(VmProxy, PassesJsonThroughWhateverTheManagersStatus) {
  // The 404 on the list and the 201 on creation are deliberate: for both, the hub is to answer 200
  // as long as the body is JSON.
  auto manager = testing::fake({
      {"GET", "/api/vms", 404, {{"Content-Type", "application/json"}}, R"({"z":[1,{"b":2,"a":1}],"error":"none"})"},
      {"POST", "/api/vms", 201, {}, R"({"id":"vm-9"})"},
      {"DELETE", "/api/vms/a%2Fb%3Fc", 204, {}, ""},
  });
  ASSERT_TRUE(manager);
  configure(manager->base_url());

  auto listed = call("GET", "/drovel/vms");
  EXPECT_EQ(listed.status, 200);
  // Objects come back with sorted members because the answer is parsed and written anew; the array
  // keeps its order.
  EXPECT_EQ(listed.body, R"({"error":"none","z":[1,{"a":1,"b":2}]})");
  auto created = call("POST", "/drovel/vms", R"({ "name" : "x", "n":[1, 2] })");
  EXPECT_EQ(created.status, 200);
  EXPECT_EQ(created.body, R"({"id":"vm-9"})");
  auto deleted = call("DELETE", "/drovel/vms/a%2Fb%3Fc");
  EXPECT_EQ(deleted.status, 200);
  // The manager's 204 has no body to pass on, so the hub makes its own answer, with the id
  // decoded.
  EXPECT_EQ(deleted.body, R"({"ok":true,"vm_id":"a/b?c"})");

  auto seen = manager->wait_for(3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, "/api/vms");
  // Unlike the answers, the request body is forwarded byte for byte, spaces included.
  EXPECT_EQ(seen[1].body, R"({ "name" : "x", "n":[1, 2] })");
  ASSERT_NE(seen[1].header("content-type"), nullptr);
  EXPECT_EQ(*seen[1].header("content-type"), "application/json");
  EXPECT_EQ(seen[2].method, "DELETE");
  // The id a/b?c must be encoded again on the way out; otherwise its slash would split the path
  // and its question mark would start a query.
  EXPECT_EQ(seen[2].target, "/api/vms/a%2Fb%3Fc");
  for (const auto& r : seen) EXPECT_EQ(r.header("authorization"), nullptr);
}

TEST_F(VmProxy, FailuresBetweenHubAndManagerAre502) {
  // List and creation fail here because their bodies are not JSON, whatever the status. The
  // deletion has a valid JSON body and fails on its status alone.
  auto manager = testing::fake({
      {"GET", "/api/vms", 200, {{"Content-Type", "text/html"}}, "<html>down</html>"},
      {"POST", "/api/vms", 500, {}, "not json"},
      {"DELETE", "/api/vms/v1", 404, {}, R"({"error":"gone"})"},
  });
  ASSERT_TRUE(manager);
  configure(manager->base_url());
  CapturedOutput output;
  struct Case {
    std::string method, path, body, log;
  };
  for (const Case& c : std::vector<Case>{
           {"GET", "/drovel/vms", "", "drovel_get_vms parse: "},
           {"POST", "/drovel/vms", "{}", "drovel_create_vm parse: "},
           {"DELETE", "/drovel/vms/v1", "", "drovel_delete_vm: upstream returned 404 Not Found"},
       }) {
    auto r = call(c.method, c.path, c.body);
    EXPECT_EQ(r.status, 502) << c.method;
    EXPECT_EQ(r.body, "");
    EXPECT_TRUE(testing::logged(output, c.log)) << c.log;
  }

  configure("");
  EXPECT_EQ(call("GET", "/drovel/vms").status, 502);
  // The colon directly after the name sets this message apart from the "parse: " one logged
  // earlier, so the older line cannot satisfy the check.
  EXPECT_TRUE(testing::logged(output, "drovel_get_vms: "));
}

// The hub appends /api/vms without tidying the join, so a base URL ending in a slash gives a
// double slash. The fake manager answers that target only.
TEST_F(VmProxy, UrlIsTakenAsConfigured) {
  auto manager = testing::fake({{"GET", "//api/vms", 200, {}, "[]"}});
  ASSERT_TRUE(manager);
  configure(manager->base_url() + "/");
  EXPECT_EQ(call("GET", "/drovel/vms").body, "[]");
  auto seen = manager->wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "//api/vms");
}

using SilentVmManager = testing::WithOutgoingLimit<VmProxy, 200>;

TEST_F(SilentVmManager, Gets502AfterTheTimeLimit) {
  auto manager = testing::fake({{"GET", "/api/vms", 200, {}, "[]", {}, true}});
  ASSERT_TRUE(manager);
  configure(manager->base_url());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call("GET", "/drovel/vms").status, 502);
  const auto took = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the hub really waited and did not fail at once for another reason;
  // the upper bound leaves room for slow machines.
  EXPECT_GE(took, kLimit);
  EXPECT_LT(took, std::chrono::seconds(5)) << "the limit given to the hub was not used";
}

}  // namespace
}  // namespace pellmoor::server
