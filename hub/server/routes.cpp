/*
 * Assembles the events API's router from two route sets, one public and one behind the bearer
 * token, and holds small helpers for its handlers. The route groups fill the sets, which are then
 * moved into one router that is handed out as const.
 */
#include "hub/server/routes.hpp"

#include <algorithm>

#include "core/base/clock.hpp"
#include "core/base/log.hpp"
#include "core/net/layers.hpp"

namespace pellmoor::server::routes {

using core::json::Json;
using core::net::Response;

const core::json::RecordSchema<RecentParams>& RecentParams::schema() {
  using core::json::field;
  static const core::json::RecordSchema<RecentParams> s{
      "RecentParams", {field("limit", &RecentParams::limit), field("source_app", &RecentParams::source_app)}};
  return s;
}

std::int64_t clamp_limit(std::optional<std::int64_t> limit, std::int64_t fallback) {
  // The fallback is clamped too. A limit of -5 becomes 0 and 50000 becomes 10000.
  return std::clamp<std::int64_t>(limit.value_or(fallback), 0, kMaxRecentLimit);
}

Response store_failure(std::string_view handler, const core::Error& error) {
  hub_log().error("{}: {}", handler, error.message());
  return Response::empty(500);
}

std::shared_ptr<const core::net::Router> build_router(const AppState& state) {
  core::net::RouteSet public_routes;
  public_routes.route("GET", "/health", [](core::net::Request&) {
    Json body = {{"app", "Pellmoor"}, {"status", "ok"}, {"timestamp", core::unix_ms_now()}};
    return Response::json(200, core::json::compact(body));
  });
  add_gitea_webhook(public_routes, state);

  core::net::RouteSet guarded;
  add_event_routes(guarded, state);
  add_agent_routes(guarded, state);
  add_stream_route(guarded, state);
  add_drovel_routes(guarded, state);
  add_worker_routes(guarded, state);
  add_gitea_routes(guarded, state);
  // The guard covers this set alone, so /health and the webhook answer without the bearer token.
  guarded.layer(core::net::bearer_guard(state.token));

  auto router = std::make_shared<core::net::Router>();
  // CORS is layered on the joined router, so it applies to both sets.
  router->join(std::move(public_routes)).join(std::move(guarded)).layer(core::net::cors_permissive());
  return router;
}

}  // namespace pellmoor::server::routes
