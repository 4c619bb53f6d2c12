#pragma once
// The OTLP/HTTP intake on port 4318: traces, metrics and logs in protobuf or
// JSON, each span, data point and log record stored and broadcast as one event.

#include <cstdint>
#include <memory>
#include <string>

#include "core/base/json.hpp"
#include "core/net/router.hpp"
#include "hub/server/app_state.hpp"
#include "hub/server/otlp.hpp"

namespace pellmoor::server::otlp {

// JSON when the first content type holds "application/json" (exact case,
// parameters allowed); protobuf otherwise, also when the header is missing
// or holds a byte outside visible ASCII and tab.
Encoding encoding_of(const core::net::HeaderMap& headers);

// POST /v1/traces, /v1/metrics and /v1/logs, all behind the API token.
std::shared_ptr<const core::net::Router> build_router(const AppState& state);

}  // namespace pellmoor::server::otlp
