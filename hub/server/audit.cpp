/*
 * Serves the audit channel's HTTP routes: an open health check, and a guarded pair that appends
 * records and reads them back. A guarded request passes the bearer check first, then has its body
 * or query parsed, and only then reaches the audit store, which may be absent. The channel also
 * writes records about itself through the same store, for refused tokens and for reads of the
 * trail.
 */
#include "hub/server/audit.hpp"

#include "core/base/clock.hpp"
#include "core/net/layers.hpp"
#include "core/net/request_reading.hpp"
#include "hub/server/routes.hpp"

namespace pellmoor::server::audit {
namespace {

using core::json::Json;
using core::net::Request;
using core::net::Response;

Response ok_json(const Json& body) { return Response::json(200, core::json::compact(body)); }

// A record the channel writes about itself; a failure to write it never
// changes the reply.
void record_own(const AppState& state, std::string_view event_type, const Json& payload) {
  // Without an audit store this does nothing, so the guard still refuses bad tokens when audit.db
  // could not be opened.
  if (state.audit_db) (void)state.audit_db->append(kAuditSource, "", event_type, payload, core::unix_ms_now());
}

// The audit token's guard: a refused request is recorded before its 401 goes out.
core::net::Layer audit_auth(const AppState& state) {
  return core::net::bearer_guard(state.audit_token, [state](const Request&) {
    record_own(state, "audit.auth_failure", {{"reason", "invalid or missing Bearer token on port 4002"}});
  });
}

Response health(Request&) {
  return ok_json({{"app", "Pellmoor-Audit"}, {"status", "ok"}, {"timestamp", core::unix_ms_now()}});
}

Response ingest_audit(const AppState& state, Request& req) {
  auto body = core::net::read_json<AuditEventBody>(req);
  if (!body) return std::move(body.error());
  // Checked after the body, so a malformed request gets its parse error even when there is no
  // store, and 503 means the record itself was acceptable.
  if (!state.audit_db) return Response::empty(503);
  // A timestamp from the sender is stored unchanged, and the trail is sorted by it: a record sent
  // late with an old time lands among the old ones.
  const std::int64_t timestamp = body->timestamp.value_or(core::unix_ms_now());
  auto id = state.audit_db->append(body->source_app, body->session_id, body->event_type, body->payload, timestamp);
  if (!id) return routes::store_failure("audit insert", id.error());
  return ok_json({{"id", *id}, {"ok", true}});
}

Response get_audit_recent(const AppState& state, Request& req) {
  auto params = core::net::read_query<RecentParams>(req);
  if (!params) return std::move(params.error());
  if (!state.audit_db) return Response::empty(503);
  // A negative limit would read the whole trail; it is clamped like a large one.
  const std::int64_t limit = routes::clamp_limit(params->limit, routes::kDefaultRecentLimit);
  // Written before the read, so the access is on record even if the read then fails. It also takes
  // part in the result: with a limit of 1, the reply is normally this very record, unless another
  // carries a later timestamp.
  record_own(state, "audit.trail_accessed", {{"limit", limit}});
  auto records = state.audit_db->recent(limit);
  if (!records) return routes::store_failure("audit get_recent", records.error());
  return ok_json(Json(std::move(*records)));
}

}  // namespace

const core::json::RecordSchema<AuditEventBody>& AuditEventBody::schema() {
  using core::json::field;
  using T = AuditEventBody;
  // Built on the first call and shared afterwards; a function-local static is initialised once
  // even when several threads arrive together.
  static const core::json::RecordSchema<T> s{"AuditEventBody",
                                             {field("source_app", &T::source_app),
                                              field("session_id", &T::session_id).or_default(""),
                                              field("event_type", &T::event_type),
                                              field("payload", &T::payload),
                                              field("timestamp", &T::timestamp)}};
  return s;
}

const core::json::RecordSchema<RecentParams>& RecentParams::schema() {
  static const core::json::RecordSchema<RecentParams> s{"RecentParams",
                                                        {core::json::field("limit", &RecentParams::limit)}};
  return s;
}

std::shared_ptr<const core::net::Router> build_router(const AppState& state) {
  core::net::RouteSet open;
  open.route("GET", "/health", health);

  core::net::RouteSet guarded;
  guarded.route("POST", "/audit/events", [state](Request& req) { return ingest_audit(state, req); })
      .route("GET", "/audit/recent", [state](Request& req) { return get_audit_recent(state, req); })
      .layer(audit_auth(state));

  // Joined after the open group, the guarded group's layers also stand in
  // front of the 404 for unknown paths.
  auto router = std::make_shared<core::net::Router>();
  // The CORS layer is added after both joins, to the router as a whole rather than to one group.
  router->join(std::move(open)).join(std::move(guarded)).layer(core::net::cors_permissive());
  return router;
}

}  // namespace pellmoor::server::audit
