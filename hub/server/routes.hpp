#pragma once
// The events API on port 4001: its route table, guard and CORS policy.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/base/json_reader.hpp"
#include "core/net/router.hpp"
#include "hub/server/app_state.hpp"
#include "hub/server/hub_log.hpp"

namespace pellmoor::server::routes {

// The query of GET /events/recent.
struct RecentParams {
  std::optional<std::int64_t> limit;
  std::optional<std::string> source_app;

  static const core::json::RecordSchema<RecentParams>& schema();
};

inline constexpr std::int64_t kDefaultRecentLimit = 300;
inline constexpr std::int64_t kMaxRecentLimit = 10'000;

// A requested row limit kept within 0..10 000, so no query reads the whole table.
std::int64_t clamp_limit(std::optional<std::int64_t> limit, std::int64_t fallback);

std::shared_ptr<const core::net::Router> build_router(const AppState& state);

// Route groups, each adding its routes to the guarded set.
void add_event_routes(core::net::RouteSet& guarded, const AppState& state);
void add_agent_routes(core::net::RouteSet& guarded, const AppState& state);
void add_stream_route(core::net::RouteSet& guarded, const AppState& state);
void add_drovel_routes(core::net::RouteSet& guarded, const AppState& state);
void add_worker_routes(core::net::RouteSet& guarded, const AppState& state);
void add_gitea_routes(core::net::RouteSet& guarded, const AppState& state);
// POST /webhooks/gitea: outside the guard, it checks the token itself.
void add_gitea_webhook(core::net::RouteSet& public_routes, const AppState& state);

// A /stream client takes at most this many broadcast frames at once (and one
// when a frame alone is larger than the bytes).
inline constexpr std::size_t kStreamBatchFrames = 512;
inline constexpr std::size_t kStreamBatchBytes = std::size_t{256} << 10;
// And this many frames of stored events, which are its own and not shared.
inline constexpr std::size_t kBacklogBatchFrames = 64;
inline constexpr std::size_t kBacklogBatchBytes = std::size_t{64} << 10;

// With many /stream clients each one, once caught up, waits a little before
// it takes the next frames: this long for every client there is, up to the
// most, so that a busy stream costs a write per client per pause and not one
// per client per event. Below the least it does not wait at all.
inline constexpr std::chrono::microseconds kStreamPacePerClient{50};
inline constexpr std::chrono::microseconds kStreamPaceLeast{200};
inline constexpr std::chrono::microseconds kStreamPaceMost{100'000};
// A client whose batch is not written within this time gives up its turn
// to write all the same: one whose peer reads slowly, or not at all, must
// not hold up the others. Not much shorter: a batch that only waits behind
// requests on a busy machine would give its turn up too (at 5 ms about one
// turn in a hundred did), and more clients would write just when the
// threads have the least to spare.
inline constexpr std::chrono::microseconds kStreamTurnMost{20'000};

// Serves one upgraded /stream connection: the backlog of stored events, a
// frame at a time, then every broadcast message, in batches of what is ready.
void handle_ws(const AppState& state, std::shared_ptr<core::net::WebSocket> ws);

// Logs a failed handler's cause as "<handler>: <error>" and answers 500.
core::net::Response store_failure(std::string_view handler, const core::Error& error);

}  // namespace pellmoor::server::routes
