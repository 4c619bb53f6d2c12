#pragma once
// The audit channel on port 4002: audit records in, the decrypted trail out,
// behind the audit token. Every refused request and every read of the trail
// leaves a record of its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/base/json_reader.hpp"
#include "core/net/router.hpp"
#include "hub/server/app_state.hpp"

namespace pellmoor::server::audit {

// The body of POST /audit/events; `session_id` defaults to the empty text.
struct AuditEventBody {
  std::string source_app;
  std::string session_id;
  std::string event_type;
  core::json::Json payload;
  std::optional<std::int64_t> timestamp;

  static const core::json::RecordSchema<AuditEventBody>& schema();
};

// The query of GET /audit/recent.
struct RecentParams {
  std::optional<std::int64_t> limit;

  static const core::json::RecordSchema<RecentParams>& schema();
};

inline constexpr std::string_view kAuditSource = "Pellmoor";

std::shared_ptr<const core::net::Router> build_router(const AppState& state);

}  // namespace pellmoor::server::audit
