#pragma once
// OTLP export requests from OTLP/JSON (lowerCamelCase member names).
//
// Lenient by design: the body must be one well-formed JSON text, and after
// that nothing is an error. A missing member or one of the wrong JSON type
// takes its default, and members the hub does not keep are ignored.

#include <string_view>

#include "core/base/error.hpp"
#include "core/base/json_reader.hpp"
#include "core/otlp/otlp.pb.h"

namespace pellmoor::server::otlp {

core::Result<ExportTraceServiceRequest> parse_otlp_json(std::string_view body);
core::Result<ExportMetricsServiceRequest> parse_metrics_json(std::string_view body);
core::Result<ExportLogsServiceRequest> parse_logs_json(std::string_view body);

// One attribute object ({"key": ..., "value": {"stringValue": ...}}). Only
// string, int (as decimal text), bool and double values are kept; anything
// else leaves the value absent.
KeyValue json_to_kv(const core::json::Node& attribute);

}  // namespace pellmoor::server::otlp
