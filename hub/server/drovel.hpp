#pragma once
// The drovel task board: the mapping from task events to task rows, the merge
// of task payloads, and the hand-over of a new task to its worker machine.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hub/server/models.hpp"

namespace pellmoor::server {

// The status that a "task." event name stands for ("unknown" for names the board does not know).
std::string_view task_status_for_event(std::string_view hook_event_type);

// The task an event describes: its payload must be an object with a non-empty
// string `task_id`. Both times of the task are `timestamp`.
std::optional<DrovelTask> drovel_task_from_event(const HookEvent& event, std::int64_t timestamp);

// When both are objects, every top-level key of `patch` replaces that key of
// `base` whole; in any other case `base` comes back unchanged.
Json merge_json(Json base, const Json& patch);

// "http://{host}:{port}/drovel/dispatch"
std::string dispatch_url(const DrovelWorker& worker);

// Posts the task to its worker without waiting: the outcome is only logged,
// "[drovel] dispatched ..." for any answer, "[drovel] dispatch to ... failed" otherwise.
// The post ends within `limit`.
void dispatch_task(std::string url, const DrovelDispatch& dispatch, std::chrono::milliseconds limit);

}  // namespace pellmoor::server
