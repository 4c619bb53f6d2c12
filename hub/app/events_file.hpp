#pragma once
// The commands' own read-only connection to the event store: never the
// servers', waiting up to 5 000 ms for a writer's lock.

#include <filesystem>
#include <optional>

#include "core/sqlite/database.hpp"

namespace pellmoor::commands {

// None when gwk_events.db is missing or cannot be opened.
std::optional<core::sqlite::Database> open_events_read_only(const std::filesystem::path& data_dir);

}  // namespace pellmoor::commands
