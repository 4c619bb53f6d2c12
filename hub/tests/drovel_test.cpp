/*
 * Checks, without a server, how a hook event and a given time become a task: one test follows the
 * status and field mapping, the other the payloads that yield no task.
 */
#include "hub/server/drovel.hpp"

#include <gtest/gtest.h>

namespace pellmoor::server {
namespace {

// The timestamp is left unset, so the times in the resulting task can come only from the second
// argument.
HookEvent task_event(std::string type, Json payload) {
  HookEvent e;
  e.source_app = "agent";
  e.hook_event_type = std::move(type);
  e.payload = std::move(payload);
  return e;
}

// The text after "task." picks the status, and progress becomes in_progress. Matching is
// case-sensitive: "task.Created" gives "unknown", as does an empty suffix.
TEST(DrovelTaskFromEvent, MapsStatusAndFields) {
  struct Case {
    std::string type;
    std::string status;
  } cases[] = {
      {"task.created", "created"},   {"task.claimed", "claimed"},   {"task.progress", "in_progress"},
      {"task.complete", "complete"}, {"task.approved", "approved"}, {"task.rejected", "rejected"},
      {"task.merged", "merged"},     {"task.", "unknown"},          {"task.Created", "unknown"},
  };
  const Json payload = {{"task_id", "t1"}, {"title", "Fix"}, {"role", 3}, {"vm_id", "vm-a"}, {"extra", true}};
  for (const auto& c : cases) {
    auto task = drovel_task_from_event(task_event(c.type, payload), 1234);
    ASSERT_TRUE(task) << c.type;
    EXPECT_EQ(task->status, c.status) << c.type;
    EXPECT_EQ(task->task_id, "t1");
    EXPECT_EQ(task->title, "Fix");
    EXPECT_EQ(task->role, "");  // not a string
    EXPECT_EQ(task->vm_id, "vm-a");
    EXPECT_EQ(task->spec_id, std::nullopt);
    EXPECT_EQ(task->payload, payload);  // the whole payload, task_id included
    EXPECT_EQ(task->created_at, 1234);
    EXPECT_EQ(task->updated_at, 1234);
  }
}

// Unlike a role of the wrong type, which turns into an empty string, an empty or numeric task_id
// rejects the whole event.
TEST(DrovelTaskFromEvent, NeedsAnObjectWithATaskId) {
  for (const Json& payload : {Json(nullptr), Json("t1"), Json::array({"t1"}), Json::object(),
                              Json{{"task_id", ""}}, Json{{"task_id", 7}}}) {
    EXPECT_EQ(drovel_task_from_event(task_event("task.created", payload), 1), std::nullopt) << payload.dump();
  }
}

}  // namespace
}  // namespace pellmoor::server
