#pragma once
// Captured tool calls: the hook's input is committed as a pending row before
// the capture is answered, so a crash never loses one that was
// acknowledged; the pipeline then turns pending rows into memories, each
// together with its mark as processed in one transaction.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/base/json.hpp"
#include "memory-server/database.hpp"

namespace neurovel {

// {"queued": true, "id": <capture id>}
Outcome<core::json::Json> store_capture(Connection& c, const core::json::Json& hook_input);

// Up to `batch` pending captures made into memories: their records. A
// capture whose memory cannot be stored fails alone: it is kept with its
// error (failed_at, error) and never taken up again.
Outcome<std::vector<core::json::Json>> process_pending(Connection& c, std::size_t batch);

// The most of a failed capture's error that is kept beside it.
inline constexpr std::size_t kCaptureErrorLimit = 2000;

// {"pipeline": "running", "pending_bronze": n, "processed_today": n, "failed": n}
Outcome<core::json::Json> pipeline_status(Connection& c);

}  // namespace neurovel
