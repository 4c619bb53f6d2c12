// The task board over HTTPS: tasks, goals and the dispatch to worker machines.

#include "outgoing_fixture.hpp"

namespace pellmoor::server {
namespace {

using core::testing::CapturedOutput;
using testing::StreamFrames;
using testing::without_times;

// Adds worker registration to the hub fixture. The tests act through call() and check the outcome
// through answers, stream frames, requests seen by a fake worker, or captured log text.
class DrovelApi : public testing::HubTest {
 protected:
  // Without a port the key is left out of the body instead of being sent as null, which gives the
  // hub a worker it cannot dispatch to. The vm_id is pasted in unescaped, so it must need no JSON
  // escaping. A failed ASSERT here leaves only this helper, and the calling test runs on.
  void heartbeat(const std::string& vm_id, std::optional<std::uint16_t> port) {
    std::string body = R"({"vm_id":")" + vm_id + R"(","role":"coder","host":"127.0.0.1")";
    if (port) body += ",\"port\":" + std::to_string(*port);
    ASSERT_EQ(call("POST", "/drovel/workers/heartbeat", body + "}").status, 200);
  }
};

TEST_F(DrovelApi, HeartbeatTaskDispatchPatchAndEventsAsOneFlow) {
  auto worker = testing::fake({{"POST", "/drovel/dispatch", 200, {}, "ignored"}});
  ASSERT_TRUE(worker);
  StreamFrames frames;
  // Opened before the heartbeat, because the worker_update frame is the first one compared below.
  auto ws = open_stream(frames);
  ASSERT_TRUE(ws);

  heartbeat("vm-7", worker->port());
  auto listed = call("GET", "/drovel/workers");
  EXPECT_EQ(without_times(listed.body), R"([{"host":"127.0.0.1","last_seen":T,"port":)" +
                                            std::to_string(worker->port()) +
                                            R"(,"role":"coder","status":"idle","vm_id":"vm-7"}])");

  auto created = call("POST", "/drovel/tasks",
                      R"({"task_id":"t1","title":"Fix","role":"coder","vm_id":"vm-7","payload":{"z":1,"a":2}})");
  EXPECT_EQ(created.status, 200);
  EXPECT_EQ(created.body, R"({"ok":true,"task_id":"t1"})");

  // The dispatch is not tied to the answer of the POST, so the test waits for it to reach the
  // worker. The size check then guards the index 0 below.
  auto dispatched = worker->wait_for(1);
  ASSERT_EQ(dispatched.size(), 1u);
  EXPECT_EQ(dispatched[0].method, "POST");
  EXPECT_EQ(dispatched[0].target, "/drovel/dispatch");
  // The payload was posted as z, a and goes out as a, z, since keys are sorted. The vm_id is not
  // passed on to the worker.
  EXPECT_EQ(dispatched[0].body, R"({"task_id":"t1","title":"Fix","role":"coder","payload":{"a":2,"z":1}})");
  ASSERT_NE(dispatched[0].header("content-type"), nullptr);
  EXPECT_EQ(*dispatched[0].header("content-type"), "application/json");
  EXPECT_EQ(dispatched[0].header("authorization"), nullptr);

  // Only a is sent, so a goes from 2 to 3 while z stays 1 in the frames and the stored task below.
  auto patched = call("PATCH", "/drovel/tasks/t1", R"({"status":"in_progress","payload":{"a":3}})");
  EXPECT_EQ(patched.body, R"({"ok":true,"task_id":"t1"})");

  const std::string port = std::to_string(worker->port());
  // Asks for one frame more than the five listed, so a stray sixth would break the comparison.
  // Each change to the task sends its task frame first and its event second. The status
  // in_progress becomes the event type task.progress, and the event's source moves from the hub's
  // name to the worker's id.
  EXPECT_EQ(without_times(frames.wait(6)),
            (std::vector<std::string>{
                R"({"type":"worker_update","data":{"vm_id":"vm-7","role":"coder","host":"127.0.0.1","port":)" + port +
                    R"(,"status":"idle","last_seen":T}})",
                R"({"type":"drovel_task_update","data":{"task_id":"t1","status":"created","role":"coder","vm_id":"vm-7",)"
                R"("spec_id":null,"title":"Fix","payload":{"a":2,"z":1},"created_at":T,"updated_at":T}})",
                R"({"type":"event","data":{"id":1,"source_app":"Pellmoor","session_id":"drovel","hook_event_type":"task.created",)"
                R"("payload":{"role":"coder","spec_id":null,"task_id":"t1","title":"Fix","vm_id":"vm-7"},"timestamp":T}})",
                R"({"type":"drovel_task_update","data":{"task_id":"t1","status":"in_progress","role":"coder","vm_id":"vm-7",)"
                R"("spec_id":null,"title":"Fix","payload":{"a":3,"z":1},"created_at":T,"updated_at":T}})",
                R"({"type":"event","data":{"id":2,"source_app":"vm-7","session_id":"drovel","hook_event_type":"task.progress",)"
                R"("payload":{"status":"in_progress","task_id":"t1","title":"Fix","vm_id":"vm-7"},"timestamp":T}})",
            }));
  // The route lists the keys alphabetically, while the stream frames above keep a fixed order
  // beginning with task_id.
  EXPECT_EQ(without_times(call("GET", "/drovel/tasks/t1").body),
            R"({"created_at":T,"payload":{"a":3,"z":1},"role":"coder","spec_id":null,"status":"in_progress",)"
            R"("task_id":"t1","title":"Fix","updated_at":T,"vm_id":"vm-7"})");
}

// Whether the worker answers 500, has no port, is unknown or refuses the connection, creating the
// task still answers 200 and its status stays "created".
TEST_F(DrovelApi, DispatchOutcomesAreOnlyLogged) {
  auto worker = testing::fake({{"POST", "/drovel/dispatch", 500, {}, ""}});
  ASSERT_TRUE(worker);
  heartbeat("vm-500", worker->port());
  heartbeat("vm-noport", std::nullopt);
  // A port that nothing listens on: taken from a fake that is gone.
  std::uint16_t closed = testing::fake({})->port();
  heartbeat("vm-closed", closed);

  CapturedOutput output;
  const std::string url500 = worker->base_url() + "/drovel/dispatch";
  const std::string url_closed = "http://127.0.0.1:" + std::to_string(closed) + "/drovel/dispatch";
  struct Case {
    std::string vm_id, log;
  };
  // The last entry stops after "failed: " because the connection error that follows is left open.
  for (const Case& c : std::vector<Case>{
           {"vm-500", "[drovel] dispatched task-vm-500 \u2192 " + url500 + " (500 Internal Server Error)"},
           {"vm-noport", "[drovel] worker vm-noport has no port \u2014 skipping dispatch"},
           {"vm-ghost", "[drovel] vm_id vm-ghost not found in workers \u2014 skipping dispatch"},
           {"vm-closed", "[drovel] dispatch to " + url_closed + " failed: "},
       }) {
    // The task id is built from the vm_id, so vm-500 gives task-vm-500, the name its log line must
    // carry.
    auto created = call("POST", "/drovel/tasks",
                        R"({"task_id":"task-)" + c.vm_id + R"(","title":"","role":"","vm_id":")" + c.vm_id + "\"}");
    EXPECT_EQ(created.status, 200) << c.vm_id;
    EXPECT_TRUE(testing::logged(output, c.log)) << c.log << "\n" << output.out() << output.err();
    EXPECT_NE(call("GET", "/drovel/tasks/task-" + c.vm_id).body.find(R"("status":"created")"), std::string::npos);
  }
  // Of the four tasks just one reaches this fake, which also shows that the 500 was not followed
  // by another try.
  EXPECT_EQ(worker->requests().size(), 1u);
}

// The limit stays well above the time the hub takes to answer, so the
// failure logged before the answer shows that the answer waited.
using SilentWorker = testing::WithOutgoingLimit<DrovelApi, 1000>;

// The checks depend on their order: first that no failure is logged when the answer arrives, then
// that it does appear, then that it took at least the limit.
TEST_F(SilentWorker, DispatchTimesOutAfterTheTimeLimit) {
  auto worker = testing::fake({{"POST", "/drovel/dispatch", 200, {}, "", {}, true}});
  ASSERT_TRUE(worker);
  heartbeat("vm-s", worker->port());
  CapturedOutput output;
  const std::string failed = "[drovel] dispatch to " + worker->base_url() + "/drovel/dispatch failed: ";
  // Taken before the POST, so the measured span covers the whole outgoing call.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call("POST", "/drovel/tasks", R"({"task_id":"slow","title":"","role":"","vm_id":"vm-s"})").status, 200);
  // A wait of zero looks only at what is logged already. It has to come before the longer wait
  // below, which lets the failure arrive.
  EXPECT_FALSE(testing::logged(output, failed, std::chrono::milliseconds(0))) << "the answer waited for the worker";
  EXPECT_TRUE(testing::logged(output, failed, std::chrono::seconds(5)));
  // A refused connection would log the same prefix almost at once; the lower bound shows that the
  // time limit ended the call.
  EXPECT_GE(std::chrono::steady_clock::now() - start, kLimit);
}

// The merge needs an object on both sides. With {"a":{"x":1},"b":2} stored, a patch of {"a":1}
// replaces a and keeps b. A null, missing or array patch changes nothing, and a stored null or
// array stays as it is.
TEST_F(DrovelApi, PatchMergesPayloadTopLevelOnly) {
  struct Case {
    // The patch is a fragment appended after the status, hence its leading comma; an empty one
    // sends no payload key.
    std::string stored, patch, expected;
  };
  const std::vector<Case> cases{
      {R"({"a":{"x":1},"b":2})", R"(,"payload":{"a":1})", R"({"a":1,"b":2})"},
      {R"({"a":{"x":1},"b":2})", R"(,"payload":null)", R"({"a":{"x":1},"b":2})"},
      {R"({"a":{"x":1},"b":2})", "", R"({"a":{"x":1},"b":2})"},
      {R"({"a":{"x":1},"b":2})", R"(,"payload":[1])", R"({"a":{"x":1},"b":2})"},
      {"null", R"(,"payload":{"a":1})", "null"},
      {"[1]", R"(,"payload":{"a":1})", "[1]"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own task, m0 to m5, so no patch builds on an earlier result.
    const std::string id = "m" + std::to_string(n++);
    call("POST", "/drovel/tasks", R"({"task_id":")" + id + R"(","title":"","role":"","payload":)" + c.stored + "}");
    // A payload that cannot be merged is ignored, not refused, so the status 200 is required for
    // every case.
    ASSERT_EQ(call("PATCH", "/drovel/tasks/" + id, R"({"status":"complete")" + c.patch + "}").status, 200);
    auto got = testing::json_of(call("GET", "/drovel/tasks/" + id).body);
    EXPECT_EQ(core::json::compact(got["payload"]), c.expected) << c.stored << " + " << c.patch;
  }
}

// Neither patch names a worker, so b must keep vm-3. The event of a patched task is sourced from
// its worker, or from a fixed name when it has none, as for a.
TEST_F(DrovelApi, PatchKeepsTheWorkerAndNamesTheEventsSource) {
  call("POST", "/drovel/tasks", R"({"task_id":"a","title":"A","role":""})");
  call("POST", "/drovel/tasks", R"({"task_id":"b","title":"B","role":"","vm_id":"vm-3"})");
  call("PATCH", "/drovel/tasks/a", R"({"status":"review"})");
  // Both occurrences of in_progress are shortened in the event type, giving
  // task.x_progress_progress, while the status in the event's payload stays as sent.
  call("PATCH", "/drovel/tasks/b", R"({"status":"x_in_progress_in_progress"})");
  EXPECT_NE(call("GET", "/drovel/tasks/b").body.find(R"("vm_id":"vm-3")"), std::string::npos);

  auto recent = testing::json_of(call("GET", "/events/recent").body);
  // Two creations and two patches make four events, listed oldest first, so indexes 2 and 3 are
  // the patches.
  ASSERT_EQ(recent.size(), 4u);
  EXPECT_EQ(recent[2]["source_app"], "Drovemark");
  EXPECT_EQ(recent[2]["hook_event_type"], "task.review");
  EXPECT_EQ(recent[2]["payload"]["vm_id"], nullptr);
  EXPECT_EQ(recent[3]["source_app"], "vm-3");
  EXPECT_EQ(recent[3]["hook_event_type"], "task.x_progress_progress");
  EXPECT_EQ(recent[3]["payload"]["status"], "x_in_progress_in_progress");

  auto listed = testing::json_of(call("GET", "/drovel/tasks?status=review").body);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["task_id"], "a");
}

TEST_F(DrovelApi, UnknownTaskIs404AndRecordsNothing) {
  // std::pair deduces const char* for the literals, so both entries have one type, as the braced
  // list requires.
  for (auto [method, body] : {std::pair{"GET", ""}, std::pair{"PATCH", R"({"status":"x"})"}}) {
    auto r = call(method, "/drovel/tasks/nope", body);
    EXPECT_EQ(r.status, 404) << method;
    EXPECT_EQ(r.body, "");
  }
  // The PATCH carries a valid status, yet no event may be left behind for a task that does not
  // exist.
  EXPECT_EQ(call("GET", "/events/recent").body, "[]");
}

TEST_F(DrovelApi, TaskWithoutIdGetsAFreshUuid) {
  StreamFrames frames;
  auto ws = open_stream(frames);
  ASSERT_TRUE(ws);
  auto created = testing::json_of(call("POST", "/drovel/tasks", R"({"title":"t","role":"r"})").body);
  const std::string id = created["task_id"];
  // The fixed 4 and the [89ab] are the version and variant digits of a random UUID.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  auto sent = frames.wait(2);
  ASSERT_EQ(sent.size(), 2u);
  // The answer, the task frame and the event must all carry the same generated id.
  EXPECT_EQ(testing::json_of(sent[0])["data"]["task_id"], id);
  EXPECT_EQ(testing::json_of(sent[1])["data"]["payload"]["task_id"], id);
}

TEST_F(DrovelApi, GoalsGetTheirOwnIdsAndComeAfterTheirEvent) {
  StreamFrames frames;
  auto ws = open_stream(frames);
  ASSERT_TRUE(ws);
  auto first = testing::json_of(call("POST", "/drovel/goals", R"({"goal":"Ship","spec_id":"s1","payload":{"k":[1]}})").body);
  auto second = testing::json_of(call("POST", "/drovel/goals", R"({"goal":"Again"})").body);
  EXPECT_NE(first["goal_id"], second["goal_id"]);
  // The ids 1 and 2 rely on an event store that starts empty for this test.
  EXPECT_EQ(first["event_id"], 1);
  EXPECT_EQ(second["event_id"], 2);
  const std::string goal_id = first["goal_id"];
  // Each goal sends two frames, its stored event and then goal.submitted, so index 2 is the second
  // goal's event.
  auto sent = without_times(frames.wait(4));
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], R"({"type":"event","data":{"id":1,"source_app":"Tessaly","session_id":"drovel",)"
                     R"("hook_event_type":"goal.submitted","payload":{"goal":"Ship","goal_id":")" +
                         goal_id + R"(","payload":{"k":[1]},"spec_id":"s1"},"timestamp":T}})");
  EXPECT_EQ(sent[1], R"({"type":"goal.submitted","data":{"goal_id":")" + goal_id +
                         R"(","goal":"Ship","spec_id":"s1","payload":{"k":[1]}}})");
  EXPECT_NE(sent[2].find(R"("payload":{"goal":"Again","goal_id":)"), std::string::npos);
  // A spec_id or payload left out of the request is written as null, not dropped.
  EXPECT_NE(sent[2].find(R"("payload":null,"spec_id":null})"), std::string::npos) << sent[2];
}

}  // namespace
}  // namespace pellmoor::server
