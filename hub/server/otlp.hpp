#pragma once
// OTLP intake: decoded export requests turned into hub event rows.
//
// Every span, metric data point and log record becomes one `HookEvent` without
// an id; the routes store and broadcast them. Rows come out in the order the
// request carries them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/otlp/otlp.pb.h"
#include "hub/server/models.hpp"

namespace pellmoor::server::otlp {

enum class Encoding { protobuf, json };

// The JSON form of an attribute value; nothing for a missing value and for
// the kinds the hub does not keep. A non-finite double becomes null.
std::optional<core::json::Json> kv_to_json(const AnyValue* value);

// The string value of the resource's first "service.name" attribute, else "unknown".
std::string service_name(const OtlpResource* resource);

// "TRACE" ... "FATAL" for 1 to 24, "UNSPECIFIED" for everything else.
std::string_view severity_name(std::int32_t severity_number);

// One "otlp.span" row per span, one "otlp.metric" row per number or histogram
// data point, one "otlp.log" row per log record. Items without a time of
// their own are stamped with `clock`, read once per row.
std::vector<HookEvent> span_rows(const ExportTraceServiceRequest& request, const core::Clock& clock);
std::vector<HookEvent> metric_rows(const ExportMetricsServiceRequest& request, const core::Clock& clock);
std::vector<HookEvent> log_rows(const ExportLogsServiceRequest& request, const core::Clock& clock);

// A whole request body in the given encoding to its rows; the error is the
// decoder's or the JSON reader's, and nothing of such a body is kept.
core::Result<std::vector<HookEvent>> trace_rows_from_body(std::string_view body, Encoding encoding, const core::Clock& clock);
core::Result<std::vector<HookEvent>> metric_rows_from_body(std::string_view body, Encoding encoding, const core::Clock& clock);
core::Result<std::vector<HookEvent>> log_rows_from_body(std::string_view body, Encoding encoding, const core::Clock& clock);

}  // namespace pellmoor::server::otlp
