#pragma once
// The metrics page's commands: the names of the metrics the OTLP intake has
// stored, and one metric summed into time buckets. They read gwk_events.db
// on a read-only connection of their own and never fail: whatever cannot be
// read gives fewer entries, or none.

#include <cstdint>
#include <string>

#include "core/shell/commands.hpp"
#include "hub/app/hub_state.hpp"

namespace pellmoor::commands {

// The metric names, ascending; names stored as numbers are left out.
core::shell::CommandResult get_metric_names(const HubState& state);

// [{bucket_ms, total, avg, count, max}], newest bucket first, at most `limit`
// (a negative limit: all). A width that does not fit in milliseconds gives
// none.
core::shell::CommandResult get_metric_buckets(const HubState& state, const std::string& metric_name,
                                              std::int64_t bucket_minutes, std::int64_t limit);

}  // namespace pellmoor::commands
