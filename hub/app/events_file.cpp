/*
 * Opens the event database in a data directory for reading and reduces any failure to none,
 * dropping its reason.
 */
#include "hub/app/events_file.hpp"

#include <chrono>

#include "core/sqlite/store.hpp"

namespace pellmoor::commands {

std::optional<core::sqlite::Database> open_events_read_only(const std::filesystem::path& data_dir) {
  // No journal mode is asked for: changing it would mean writing to the file, which a read-only
  // connection cannot do.
  auto db = core::sqlite::open_store({.path = data_dir / "gwk_events.db",
                                      .mode = core::sqlite::OpenMode::read_only,
                                      .busy_timeout = std::chrono::milliseconds(5000),
                                      .journal_mode = std::nullopt});
  if (!db) return std::nullopt;
  return std::move(*db);
}

}  // namespace pellmoor::commands
