// POST /agents/register and POST /events/{id}/respond.

#include "core/base/log.hpp"
#include "core/net/request_reading.hpp"
#include "hub/server/requests.hpp"
#include "hub/server/routes.hpp"

namespace pellmoor::server::routes {
namespace {

using core::json::Json;
using core::json::OrderedJson;
using core::net::Request;
using core::net::Response;

// The ports go to the store as compact JSON text; a missing or null value is stored as the empty
// string. The agent is logged only once the store has accepted it.
Response register_agent(const AppState& state, Request& req) {
  auto body = core::net::read_json<AgentRegistration>(req);
  if (!body) return std::move(body.error());
  // The token, note and schema version are accepted but neither stored nor logged.
  const std::string ports = body->ports && !body->ports->is_null() ? core::json::compact(*body->ports) : "";
  if (auto stored = state.db->register_agent(body->app, body->host, ports, body->cert_pem); !stored)
    return store_failure("register_agent", stored.error());
  hub_log().info("[register] \u2713 {} @ {}  ports={}", body->app, body->host, ports);
  return Response::json(200, core::json::compact(Json{{"ok", true}}));
}

// A human's answer as one text: the response, else the choice, else the permission.
std::string decision(const HitlResponse& answer) {
  // The tests ask whether a field is present, not what it holds: {"choice":"b","permission":true}
  // gives "b", and a permission of false gives "denied" rather than falling through to the empty
  // text.
  if (answer.response) return *answer.response;
  if (answer.choice) return *answer.choice;
  if (answer.permission) return *answer.permission ? "approved" : "denied";
  return "";
}

// The path id is read before the body, so a bad id is answered first. The store call takes a list
// of ids, here just the one from the path.
Response hitl_respond(const AppState& state, Request& req) {
  auto id = core::net::path_i64(req, "id");
  if (!id) return std::move(id.error());
  auto body = core::net::read_json<HitlResponse>(req);
  if (!body) return std::move(body.error());
  if (auto tagged = state.db->update_agent_tags({*id}, decision(*body), "hitl_response"); !tagged)
    return store_failure("hitl_respond", tagged.error());
  OrderedJson reply;
  reply["event_id"] = *id;
  reply["ok"] = true;
  return Response::json(200, core::json::compact(reply));
}

}  // namespace

// The handlers capture the state by value because they run long after this call returns.
void add_agent_routes(core::net::RouteSet& guarded, const AppState& state) {
  guarded.route("POST", "/agents/register", [state](Request& req) { return register_agent(state, req); })
      .route("POST", "/events/{id}/respond", [state](Request& req) { return hitl_respond(state, req); });
}

}  // namespace pellmoor::server::routes
