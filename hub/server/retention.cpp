/*
 * Deletes events older than the configured number of days and repeats this through a chain of
 * timer tasks. start_retention supplies the system clock and the runtime's timers to
 * run_retention, which schedules the first pass without delay; each pass purges and then schedules
 * its successor. Nothing is carried over between passes but the path, clock, scheduler and
 * callback, so an edited setting takes effect at the next pass. The clock is held by reference and
 * must outlive the chain.
 */
#include "hub/server/retention.hpp"
#include "hub/server/hub_log.hpp"

#include <limits>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/base/log.hpp"
#include "core/sqlite/store.hpp"

namespace pellmoor::server {
namespace {

// `retention_days` when it is a whole number of days from 1 to 2^32 - 1.
std::optional<std::uint32_t> retention_days(const std::filesystem::path& settings) {
  auto text = core::files::read_file(settings);
  if (!text) return std::nullopt;
  auto json = core::json::try_parse(*text);
  if (!json || !json->is_object()) return std::nullopt;
  auto it = json->find("retention_days");
  if (it == json->end() || !it->is_number_integer()) return std::nullopt;
  // The parser stores non-negative integers as unsigned, so 30 takes this branch and -5 the signed
  // one below; 30.0 is a float and was already turned away. Reading a value above 2^63 - 1 as
  // signed could make it negative.
  if (it->is_number_unsigned()) {
    auto days = it->get<std::uint64_t>();
    // The settings file keeps the count in 32 bits; anything larger was not
    // written by the hub and keeps every event.
    if (days == 0 || days > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(days);
  }
  auto days = it->get<std::int64_t>();
  if (days <= 0 || days > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(days);
}

}  // namespace

std::optional<std::int64_t> purge_old_events(const std::filesystem::path& data_dir, const core::Clock& clock,
                                             const Purged& purged) {
  auto days = retention_days(data_dir / "settings.json");
  if (!days) return std::nullopt;
  const std::int64_t cutoff = clock.now_ms() - static_cast<std::int64_t>(*days) * kDayMs;

  // The hub's own open sets the journal mode and the schema; this connection only deletes.
  auto db = core::sqlite::open_store({.path = data_dir / "gwk_events.db", .journal_mode = std::nullopt});
  if (!db) return std::nullopt;
  // The comparison is strict: an event stamped exactly at the cutoff stays.
  auto deleted = db->run("DELETE FROM events WHERE timestamp < ?1", cutoff);
  if (!deleted) {
    hub_log().warn("[retention] purge error: {}", deleted.error().message());
    return std::nullopt;
  }
  const std::int64_t rows = db->changes();
  // A pass that finds nothing to delete skips the callback and still returns 0, which callers can
  // tell from an early end.
  if (rows > 0) {
    hub_log().info("[retention] purged {} events older than {}d", rows, *days);
    if (purged) purged();
  }
  return rows;
}

namespace {

void schedule_pass(std::filesystem::path dir, const core::Clock& clock, const Scheduler& schedule, Purged purged,
                   std::chrono::milliseconds delay) {
  // Each task runs once: it moves its path and callback into the next task, so a second run would
  // find them emptied.
  schedule(delay, [dir = std::move(dir), &clock, schedule, purged = std::move(purged)]() mutable {
    purge_old_events(dir, clock, purged);
    schedule_pass(std::move(dir), clock, schedule, std::move(purged), std::chrono::milliseconds(kDayMs));
  });
}

}  // namespace

void run_retention(std::filesystem::path data_dir, const core::Clock& clock, Scheduler schedule, Purged purged) {
  schedule_pass(std::move(data_dir), clock, schedule, std::move(purged), std::chrono::milliseconds(0));
}

void start_retention(core::net::Runtime& runtime, std::filesystem::path data_dir, Purged purged) {
  run_retention(
      std::move(data_dir), core::SystemClock::instance(),
      [&runtime](std::chrono::milliseconds delay, std::function<void()> task) {
        runtime.post_after(delay, std::move(task));
      },
      std::move(purged));
}

}  // namespace pellmoor::server
