// POST /events, GET /events/recent, DELETE /events, GET /events/filter-options.

#include "core/base/clock.hpp"
#include "core/base/log.hpp"
#include "core/base/vault_replies.hpp"
#include "core/crypto/random.hpp"
#include "core/net/request_reading.hpp"
#include "hub/server/drovel.hpp"
#include "hub/server/recent_reply.hpp"
#include "hub/server/routes.hpp"

namespace pellmoor::server::routes {
namespace {

using core::json::Json;
using core::net::Request;
using core::net::Response;

using core::json::string_member;

// Compact JSON text under status 200, for the replies this file builds itself; the stored lists
// below come as ready text and skip it.
Response ok_json(const Json& body) { return Response::json(200, core::json::compact(body)); }

// The goal announced by a "goal.submitted" event whose payload is an object.
GoalSubmittedMsg goal_from_payload(const Json& payload) {
  GoalSubmittedMsg goal;
  auto goal_id = string_member(payload, "goal_id");
  // Without a goal_id in the payload the goal gets a fresh UUID, and an empty id if none can be
  // generated.
  goal.goal_id = goal_id ? std::move(*goal_id) : core::crypto::uuid_v4().value_or("");
  // The key's presence decides, not its value: once "goal" is there, "title" is not consulted,
  // even when "goal" yields no text.
  const char* goal_key = payload.contains("goal") ? "goal" : "title";
  goal.goal = string_member(payload, goal_key).value_or("");
  goal.spec_id = string_member(payload, "spec_id");
  // The inner payload is copied whatever its JSON type; a missing one becomes {} rather than null.
  auto inner = payload.find("payload");
  goal.payload = inner != payload.end() ? *inner : Json::object();
  return goal;
}

Response stored_reply(std::int64_t id) { return ok_json({{"id", id}, {"ok", true}}); }

// Answered after the commit that holds the row, so the stream never shows an
// event the store could still lose; a task event's row in drovel_tasks
// follows in the next commit, and the reply waits for it as well.
void ingest_event(const AppState& state, Request& req, const core::net::Responder& respond) {
  auto read = core::net::read_json<HookEvent>(req);
  if (!read) return respond(std::move(read.error()));
  HookEvent event = std::move(*read);
  // Filled in before the insert, so the row and the broadcast carry the same time and the callback
  // below can dereference it.
  if (!event.timestamp) event.timestamp = core::unix_ms_now();
  // A relay of another make, or an older one, may still carry the vault's answer.
  core::vault_replies::withhold(event.payload);

  // The callback holds its own copies of state, event and respond, since it may run after this
  // function has returned.
  state.db->insert(event, [state, event, respond](core::Result<std::int64_t> id) mutable {
    if (!id) return respond(store_failure("ingest_event", id.error()));
    // Set before the broadcast: an event without an id is written with no "id" key at all.
    event.id = *id;
    state.broadcast(WsMessage{event});
    if (event.hook_event_type.starts_with("task.")) {
      if (auto task = drovel_task_from_event(event, *event.timestamp)) {
        // One copy goes to the store and the other into the callback. Both are handed over in the
        // same call, whose arguments have no fixed order, so they must not share one object.
        DrovelTask row = *task;
        state.db->upsert_drovel_task(std::move(row), [state, task = std::move(*task), id = *id,
                                                      respond](core::Status up) mutable {
          if (up) {
            state.broadcast(WsMessage{std::move(task)});
          } else {
            // The event itself is already committed, so a failed task row is only logged and the
            // caller still gets the event's id.
            hub_log().warn("drovel_task upsert: {}", up.error().message());
          }
          respond(stored_reply(id));
        });
        // The inner callback sends the reply; going on from here would answer the request twice.
        return;
      }
    }
    // A goal event whose payload is not an object is stored and broadcast as an event, but
    // announces no goal.
    if (event.hook_event_type == "goal.submitted" && event.payload.is_object())
      state.broadcast(WsMessage{goal_from_payload(event.payload)});
    respond(stored_reply(*id));
  });
}

Response get_recent(const AppState& state, Request& req) {
  auto params = core::net::read_query<RecentParams>(req);
  if (!params) return std::move(params.error());
  const std::int64_t limit = clamp_limit(params->limit, kDefaultRecentLimit);
  auto list = recent_events_json(*state.db, params->source_app, limit);
  if (!list) return store_failure("get_recent", list.error());
  return Response::json(200, std::move(*list));
}

Response clear_events(const AppState& state) {
  if (auto cleared = state.db->clear(); !cleared) return store_failure("clear_events", cleared.error());
  // Sent only after the store was cleared, so that listeners do not drop events which are still
  // stored.
  state.broadcast(WsMessage{ClearAll{}});
  return ok_json({{"ok", true}});
}

Response get_filter_options(const AppState& state) {
  auto options = state.db->get_filter_options();
  if (!options) return store_failure("get_filter_options", options.error());
  return Response::json(200, std::move(*options));
}

}  // namespace

void add_event_routes(core::net::RouteSet& guarded, const AppState& state) {
  guarded
      .route_async("POST", "/events",
                   [state](Request req, core::net::Responder respond) { ingest_event(state, req, respond); })
      .route("DELETE", "/events", [state](Request&) { return clear_events(state); })
      .route("GET", "/events/recent", [state](Request& req) { return get_recent(state, req); })
      .route("GET", "/events/filter-options", [state](Request&) { return get_filter_options(state); });
}

}  // namespace pellmoor::server::routes
