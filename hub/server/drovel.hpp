#pragma once
// The drovel task board's mapping from task events to task rows.

#include <cstdint>
#include <optional>
#include <string_view>

#include "hub/server/models.hpp"

namespace pellmoor::server {

// The status that a "task." event name stands for ("unknown" for names the board does not know).
std::string_view task_status_for_event(std::string_view hook_event_type);

// The task an event describes: its payload must be an object with a non-empty
// string `task_id`. Both times of the task are `timestamp`.
std::optional<DrovelTask> drovel_task_from_event(const HookEvent& event, std::int64_t timestamp);

}  // namespace pellmoor::server
