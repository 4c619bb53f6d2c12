#pragma once
// OTLP export requests from their protobuf encoding.
//
// The whole body is checked by the intake's rules (wire_check.hpp) and then
// decoded by libprotobuf; any fault refuses the whole body. An empty body is a
// request without entries.

#include <string_view>

#include "core/base/error.hpp"
#include "core/otlp/otlp.pb.h"

namespace pellmoor::server::otlp {

core::Result<ExportTraceServiceRequest> parse_otlp_proto(std::string_view body);
core::Result<ExportMetricsServiceRequest> parse_metrics_proto(std::string_view body);
core::Result<ExportLogsServiceRequest> parse_logs_proto(std::string_view body);

}  // namespace pellmoor::server::otlp
