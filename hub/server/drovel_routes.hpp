#pragma once
// Query records of the drovel routes, and the worker list's time window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/json_reader.hpp"

namespace pellmoor::server::routes {

// The query of GET /drovel/tasks.
struct DrovelTasksParams {
  std::optional<std::string> status;

  static const core::json::RecordSchema<DrovelTasksParams>& schema();
};

// The query of GET /drovel/workers.
struct WorkersParams {
  std::optional<std::uint64_t> ttl_secs;
  std::optional<bool> all;

  static const core::json::RecordSchema<WorkersParams>& schema();
};

// The VM manager's base URL until one is configured: on this machine, so an
// unconfigured hub sends nothing to another host.
inline constexpr std::string_view kDefaultVmManagerUrl = "http://127.0.0.1:8080";

inline constexpr std::int64_t kDefaultWorkerWindowMs = 60'000;

// How far back the worker list looks: none with `all`, else `ttl_secs` in
// milliseconds (saturating, so a huge ttl means "every worker"), else 60 s.
std::optional<std::int64_t> worker_window_ms(const WorkersParams& params);

}  // namespace pellmoor::server::routes
