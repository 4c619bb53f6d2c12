#pragma once
// The body of GET /events/recent, written from the stored rows, within a byte
// budget so that no reply holds more memory than that.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/base/error.hpp"
#include "hub/server/db.hpp"

namespace pellmoor::server::routes {

inline constexpr std::size_t kRecentReplyBudget = 64 * 1024 * 1024;

// The JSON list of the `limit` newest events (of `source_app` only, when
// given), oldest first, each as to_json writes it. When they would pass
// `budget` bytes, the list holds the newest that fit, as for a smaller limit,
// and a warning says how many were left out.
core::Result<std::string> recent_events_json(EventStore& db, const std::optional<std::string>& source_app,
                                             std::int64_t limit, std::size_t budget = kRecentReplyBudget);

}  // namespace pellmoor::server::routes
