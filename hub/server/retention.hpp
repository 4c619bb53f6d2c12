#pragma once
// The daily purge of old events from gwk_events.db, as the user's
// `retention_days` setting asks. It uses a connection of its own and touches
// only the `events` table.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/base/clock.hpp"
#include "core/net/runtime.hpp"

namespace pellmoor::server {

inline constexpr std::int64_t kDayMs = 86'400'000;

// Told after a pass deleted events, e.g. so that the hub's store reads its
// filter options again (its own writes hide others' changes from it).
using Purged = std::function<void()>;

// One pass: reads `retention_days` from settings.json afresh and deletes the
// events older than that many days. Returns the number of rows deleted, or
// none when the pass ended early (no setting, keep everything, no database,
// or a failed delete, which is logged).
std::optional<std::int64_t> purge_old_events(const std::filesystem::path& data_dir, const core::Clock& clock,
                                             const Purged& purged = {});

// Runs `task` once `delay` has passed.
using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

// Runs a pass at once and then one every 24 hours after the previous ended,
// each through `schedule`.
void run_retention(std::filesystem::path data_dir, const core::Clock& clock, Scheduler schedule, Purged purged = {});

// `run_retention` with the system clock on the runtime's timers; it ends
// with the runtime.
void start_retention(core::net::Runtime& runtime, std::filesystem::path data_dir, Purged purged = {});

}  // namespace pellmoor::server
