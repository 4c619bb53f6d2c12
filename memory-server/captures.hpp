#pragma once
// Captured tool calls: the hook's input is committed as a pending row before
// the capture is answered, so a crash never loses one that was
// acknowledged; the pipeline then turns pending rows into memories, each
// together with its mark as processed in one transaction.

#include <cstddef>
#include <vector>

#include "core/base/json.hpp"
#include "memory-server/database.hpp"

namespace neurovel {

// {"queued": true, "id": <capture id>}
Outcome<core::json::Json> store_capture(Connection& c, const core::json::Json& hook_input);

// Up to `batch` pending captures made into memories: their records.
Outcome<std::vector<core::json::Json>> process_pending(Connection& c, std::size_t batch);

// {"pipeline": "running", "pending_bronze": n, "processed_today": n}
Outcome<core::json::Json> pipeline_status(Connection& c);

}  // namespace neurovel
