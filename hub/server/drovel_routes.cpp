// The task board: POST/GET /drovel/tasks, GET/PATCH /drovel/tasks/{id}, POST /drovel/goals.

#include "hub/server/drovel_routes.hpp"
#include "hub/server/hub_log.hpp"

#include "core/base/clock.hpp"
#include "core/base/log.hpp"
#include "core/crypto/random.hpp"
#include "core/net/request_reading.hpp"
#include "hub/server/drovel.hpp"
#include "hub/server/requests.hpp"
#include "hub/server/route_support.hpp"
#include "hub/server/routes.hpp"

namespace pellmoor::server::routes {

const core::json::RecordSchema<DrovelTasksParams>& DrovelTasksParams::schema() {
  static const core::json::RecordSchema<DrovelTasksParams> s{"DrovelTasksParams",
                                                             {core::json::field("status", &DrovelTasksParams::status)}};
  return s;
}

namespace {

using core::json::Json;
using core::net::Request;
using core::net::Response;

// Keeps the key in the event's payload when there is no value, as an explicit null.
Json or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// All board events share the session id "drovel". The timestamp is set here, so the store keeps
// the handler's `now` and does not take its own.
HookEvent drovel_event(std::string source_app, std::string type, Json payload, std::int64_t now) {
  HookEvent event;
  event.source_app = std::move(source_app);
  event.session_id = "drovel";
  event.hook_event_type = std::move(type);
  event.payload = std::move(payload);
  event.timestamp = now;
  return event;
}

// Hands a new task to the worker it names, when that worker can take it.
void dispatch_to_worker(const AppState& state, const DrovelTask& task) {
  // The caller must have checked that `vm_id` is set. The task is already stored by now, so each
  // way out below only logs and the request still succeeds.
  auto worker = state.db->get_worker(*task.vm_id);
  if (!worker) {
    hub_log().error("[drovel] worker lookup failed: {}", worker.error().message());
  } else if (!*worker) {
    hub_log().warn("[drovel] vm_id {} not found in workers \u2014 skipping dispatch", *task.vm_id);
  } else if (!(*worker)->port) {
    // dispatch_url would write a missing port as 0, so such a worker is left out before the
    // address is built.
    hub_log().warn("[drovel] worker {} has no port \u2014 skipping dispatch", *task.vm_id);
  } else {
    dispatch_task(dispatch_url(**worker), {task.task_id, task.title, task.role, task.spec_id, task.payload},
                  state.outgoing_timeout);
  }
}

// The row is written first, and a failed upsert returns before anything is announced. Then come
// the broadcast, the "task.created" event and, last, the post to the worker, which is not waited
// for.
Response create_drovel_task(const AppState& state, Request& req) {
  auto body = core::net::read_json<DrovelTaskCreate>(req);
  if (!body) return std::move(body.error());
  // Read once, so that the task's times and its event's timestamp are equal.
  const std::int64_t now = core::unix_ms_now();
  DrovelTask task;
  // An id from the caller may already have a row. The upsert then merges into it: status goes back
  // to "created", the payload is replaced, empty role and title keep the stored texts, and the
  // stored created_at stays.
  if (body->task_id) {
    task.task_id = std::move(*body->task_id);
  } else {
    auto id = core::crypto::uuid_v4();
    if (!id) return store_failure("create_drovel_task", id.error());
    task.task_id = std::move(*id);
  }
  task.status = "created";
  task.role = std::move(body->role);
  task.title = std::move(body->title);
  task.vm_id = std::move(body->vm_id);
  task.spec_id = std::move(body->spec_id);
  task.payload = std::move(body->payload);
  // Both times must be equal here, since the upsert fills both columns of a new row from
  // `updated_at`.
  task.created_at = now;
  task.updated_at = now;
  if (auto up = state.db->upsert_drovel_task(task); !up) return store_failure("create_drovel_task upsert", up.error());

  state.broadcast(WsMessage{task});
  record_event(state, drovel_event("Pellmoor", "task.created",
                                   {{"task_id", task.task_id},
                                    {"title", task.title},
                                    {"role", task.role},
                                    {"vm_id", or_null(task.vm_id)},
                                    {"spec_id", or_null(task.spec_id)}},
                                   now));
  if (task.vm_id) dispatch_to_worker(state, task);
  return ok_json({{"ok", true}, {"task_id", task.task_id}});
}

Response get_drovel_tasks(const AppState& state, Request& req) {
  auto params = core::net::read_query<DrovelTasksParams>(req);
  if (!params) return std::move(params.error());
  // Without a `status` parameter the store returns all tasks, newest update first; no match gives
  // an empty array, not a 404.
  auto tasks = state.db->get_drovel_tasks(params->status);
  if (!tasks) return store_failure("get_drovel_tasks", tasks.error());
  Json list = Json::array();
  for (const auto& t : *tasks) list.push_back(to_json(t));
  return ok_json(list);
}

Response get_drovel_task(const AppState& state, Request& req) {
  auto id = core::net::path_text(req, "id");
  if (!id) return std::move(id.error());
  auto task = state.db->get_drovel_task(*id);
  // Two levels to tell apart: the outer result fails when the store does, the inner optional is
  // empty when no row has this id.
  if (!task) return store_failure("get_drovel_task", task.error());
  if (!*task) return Response::empty(404);
  return ok_json(to_json(**task));
}

// The event name of a status: "task." + status, "in_progress" spelt "progress".
std::string patch_event_type(std::string_view status) {
  // Undoes task_status_for_event for the seven statuses it knows: "in_progress" gives
  // "task.progress" and "complete" gives "task.complete". Other texts pass through, so "blocked"
  // gives "task.blocked", which that function maps to "unknown".
  std::string name = "task.";
  for (std::size_t i = 0; i < status.size();) {
    if (status.substr(i).starts_with("in_progress")) {
      name += "progress";
      // 11 is the length of "in_progress"; the other branch moves on by one character, so the loop
      // ends for every text.
      i += 11;
    } else {
      name += status[i++];
    }
  }
  return name;
}

// Reads the row, changes it in memory and writes it back whole. The id must exist: unlike the
// POST, a patch never creates a task.
Response patch_drovel_task(const AppState& state, Request& req) {
  auto id = core::net::path_text(req, "id");
  if (!id) return std::move(id.error());
  auto body = core::net::read_json<DrovelTaskPatch>(req);
  if (!body) return std::move(body.error());
  const std::int64_t now = core::unix_ms_now();
  auto stored = state.db->get_drovel_task(*id);
  if (!stored) return store_failure("patch_drovel_task fetch", stored.error());
  if (!*stored) return Response::empty(404);

  DrovelTask task = std::move(**stored);
  task.status = std::move(body->status);
  // A patch without `vm_id` leaves the task with its present worker. Changing it here does not
  // dispatch the task to the new one.
  if (body->vm_id) task.vm_id = std::move(body->vm_id);
  // Merged before the write because the upsert replaces the payload column whole. With
  // {"a":1,"b":2} stored, a patch of {"b":3} writes {"a":1,"b":3}; writing the patch alone would
  // lose "a".
  task.payload = merge_json(std::move(task.payload), body->payload);
  task.updated_at = now;
  if (auto up = state.db->upsert_drovel_task(task); !up) return store_failure("patch_drovel_task upsert", up.error());

  state.broadcast(WsMessage{task});
  // The event's source is the worker named by the patch or, failing that, by the stored row; the
  // fixed name stands in only when neither has one.
  record_event(state, drovel_event(task.vm_id.value_or("Drovemark"), patch_event_type(task.status),
                                   {{"task_id", task.task_id},
                                    {"title", task.title},
                                    {"status", task.status},
                                    {"vm_id", or_null(task.vm_id)}},
                                   now));
  return ok_json({{"ok", true}, {"task_id", *id}});
}

// A goal gets no task row: it lives only as its event. Recording that event therefore decides the
// outcome, and its failure is returned before the broadcast.
Response submit_goal(const AppState& state, Request& req) {
  auto body = core::net::read_json<DrovelGoalSubmit>(req);
  if (!body) return std::move(body.error());
  const std::int64_t now = core::unix_ms_now();
  auto goal_id = core::crypto::uuid_v4();
  if (!goal_id) return store_failure("submit_goal", goal_id.error());

  // Copies the goal's fields, since the broadcast below still needs them and moves them out of
  // `body`.
  HookEvent event = drovel_event("Tessaly", "goal.submitted",
                                 {{"goal_id", *goal_id},
                                  {"goal", body->goal},
                                  {"spec_id", or_null(body->spec_id)},
                                  {"payload", body->payload}},
                                 now);
  auto event_id = record_event(state, std::move(event));
  if (!event_id) return store_failure("submit_goal", event_id.error());
  state.broadcast(WsMessage{GoalSubmittedMsg{*goal_id, std::move(body->goal), std::move(body->spec_id),
                                             std::move(body->payload)}});
  hub_log().info("[drovel] goal.submitted goal_id={}", *goal_id);
  return ok_json({{"event_id", *event_id}, {"goal_id", *goal_id}, {"ok", true}});
}

}  // namespace

// Each handler holds its own copy of `state`, so the argument need not outlive this call. The
// "{id}" in the paths must match the name the handlers pass to path_text.
void add_drovel_routes(core::net::RouteSet& guarded, const AppState& state) {
  guarded.route("GET", "/drovel/tasks", [state](Request& req) { return get_drovel_tasks(state, req); })
      .route("POST", "/drovel/tasks", [state](Request& req) { return create_drovel_task(state, req); })
      .route("GET", "/drovel/tasks/{id}", [state](Request& req) { return get_drovel_task(state, req); })
      .route("PATCH", "/drovel/tasks/{id}", [state](Request& req) { return patch_drovel_task(state, req); })
      .route("POST", "/drovel/goals", [state](Request& req) { return submit_goal(state, req); });
}

}  // namespace pellmoor::server::routes
