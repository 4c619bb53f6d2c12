/*
 * Turns a request body into event rows in two stages: the parser chosen by the encoding decodes
 * it, then a walk over resources, scopes and items builds a row per item. The public body
 * functions share one template and differ only in the parsers and the walk they hand it. Row
 * builders write their fixed payload keys first and lay the attributes over them. Spans and logs
 * then read their session from the finished payload. No state is kept between calls, and a
 * decoding error returns before any row is built.
 */
#include "hub/server/otlp.hpp"

#include <cmath>

#include "core/otlp/decode.hpp"
#include "core/otlp/json_read.hpp"

namespace pellmoor::server::otlp {
namespace {

using core::json::Json;

constexpr std::uint64_t kNanosPerMilli = 1'000'000;

// JSON has no NaN or infinity, so such a number becomes null and its key stays present.
Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// Integer division drops the fraction: 1,999,999 ns gives 1 ms. Even the largest 64-bit input
// divides down to about 1.8e13, so the cast to signed cannot overflow.
std::int64_t millis(std::uint64_t nanos) { return static_cast<std::int64_t>(nanos / kNanosPerMilli); }

// Attributes after the fixed keys, in arrival order: a later key replaces an
// earlier one, fixed keys included.
void add_attributes(Json& payload, const google::protobuf::RepeatedPtrField<KeyValue>& attributes) {
  for (const KeyValue& kv : attributes) {
    // The pointer keeps a missing value apart from a default one, which the protobuf accessor
    // would return. An attribute without a usable value writes nothing, so an earlier entry under
    // the same key survives.
    if (auto value = kv_to_json(kv.has_value() ? &kv.value() : nullptr)) payload[kv.key()] = std::move(*value);
  }
}

// Call it after the attributes are added, since the session arrives as one of them. A missing or
// non-string value gives an empty string; the key stays in the payload either way.
std::string session_of(const Json& payload) {
  auto it = payload.find("session_id");
  return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Takes its strings and payload by value so that callers can move them in. The id, model and agent
// fields stay unset.
HookEvent row(std::string source_app, std::string session_id, std::string type, Json payload, std::int64_t timestamp) {
  HookEvent event;
  event.source_app = std::move(source_app);
  event.session_id = std::move(session_id);
  event.hook_event_type = std::move(type);
  event.payload = std::move(payload);
  event.timestamp = timestamp;
  return event;
}

// Null stands for an entry without a resource. The pointer refers into the request and must not
// outlive it.
template <class Entry>
const OtlpResource* resource_of(const Entry& entry) {
  return entry.has_resource() ? &entry.resource() : nullptr;
}

HookEvent span_row(const std::string& service, const Span& span, const core::Clock& clock) {
  std::uint64_t start = span.start_time_unix_nano();
  // Zero is the protobuf default for an unset time, so the clock is read only then.
  std::int64_t timestamp = start != 0 ? millis(start) : clock.now_ms();
  Json payload = Json::object();
  payload["span_name"] = span.name();
  // The comparison must come before the unsigned subtraction, which would wrap for an end earlier
  // than the start. From 5,000,000 to 7,900,000 ns the duration is 2 ms; below 1 ms the key is
  // left out.
  if (span.end_time_unix_nano() > start) {
    if (std::uint64_t ms = (span.end_time_unix_nano() - start) / kNanosPerMilli; ms >= 1) payload["duration_ms"] = ms;
  }
  add_attributes(payload, span.attributes());
  // Read in its own statement because the order in which call arguments are evaluated is not
  // fixed: inside the call below, the payload might already have been moved away.
  std::string session = session_of(payload);
  return row(service, std::move(session), "otlp.span", std::move(payload), timestamp);
}

HookEvent number_row(const std::string& service, const std::string& metric, const NumberDataPoint& point,
                     const core::Clock& clock) {
  Json payload = Json::object();
  payload["metric_name"] = metric;
  // Gauge and sum points share this type, so the row does not tell them apart.
  payload["metric_type"] = "scalar";
  // Integers stay integers instead of passing through double, and a point without a value still
  // yields a row, with null.
  switch (point.value_case()) {
    case NumberDataPoint::kAsDouble: payload["value"] = finite_or_null(point.as_double()); break;
    case NumberDataPoint::kAsInt: payload["value"] = point.as_int(); break;
    case NumberDataPoint::VALUE_NOT_SET: payload["value"] = nullptr; break;
  }
  add_attributes(payload, point.attributes());
  std::uint64_t t = point.time_unix_nano();
  // The session column is left empty for metrics; a session_id attribute appears in the payload
  // only.
  return row(service, "", "otlp.metric", std::move(payload), t != 0 ? millis(t) : clock.now_ms());
}

HookEvent histogram_row(const std::string& service, const std::string& metric, const HistogramDataPoint& point,
                        const core::Clock& clock) {
  Json payload = Json::object();
  payload["metric_name"] = metric;
  payload["metric_type"] = "histogram";
  payload["count"] = point.count();
  payload["sum"] = finite_or_null(point.sum());
  if (point.min() != 0.0) payload["min"] = finite_or_null(point.min());
  if (point.max() != 0.0) payload["max"] = finite_or_null(point.max());
  // The count check prevents a division by zero. A count of 4 with a sum of 10 gives an avg of
  // 2.5.
  if (point.count() != 0 && point.sum() != 0.0) {
    payload["avg"] = finite_or_null(point.sum() / static_cast<double>(point.count()));
  }
  add_attributes(payload, point.attributes());
  std::uint64_t t = point.time_unix_nano();
  return row(service, "", "otlp.metric", std::move(payload), t != 0 ? millis(t) : clock.now_ms());
}

HookEvent log_row(const std::string& service, const LogRecord& record, const core::Clock& clock) {
  Json payload = Json::object();
  // The sender's own text wins; the number is consulted only when the text is empty, so 9 without
  // text becomes "INFO".
  payload["severity"] =
      record.severity_text().empty() ? std::string(severity_name(record.severity_number())) : record.severity_text();
  // The key is written even when the body is missing or of a kind not kept, then as null. An
  // attribute named "body" replaces it in the next step.
  payload["body"] = kv_to_json(record.has_body() ? &record.body() : nullptr).value_or(nullptr);
  add_attributes(payload, record.attributes());
  // The event's own time comes first, then the time it was observed, then the clock.
  std::int64_t timestamp = record.time_unix_nano() != 0            ? millis(record.time_unix_nano())
                           : record.observed_time_unix_nano() != 0 ? millis(record.observed_time_unix_nano())
                                                                   : clock.now_ms();
  std::string session = session_of(payload);
  return row(service, std::move(session), "otlp.log", std::move(payload), timestamp);
}

template <class Request>
using Reader = core::Result<Request> (*)(std::string_view);

// Both parsers and the row function are tied to the same Request type, so pairing one signal's
// parser with another's rows does not compile.
template <class Request>
core::Result<std::vector<HookEvent>> rows_from_body(std::string_view body, Encoding encoding, Reader<Request> from_proto,
                                                    Reader<Request> from_json,
                                                    std::vector<HookEvent> (*to_rows)(const Request&, const core::Clock&),
                                                    const core::Clock& clock) {
  auto request = encoding == Encoding::json ? from_json(body) : from_proto(body);
  if (!request) return std::unexpected(std::move(request.error()));
  return to_rows(*request, clock);
}

}  // namespace

std::optional<Json> kv_to_json(const AnyValue* value) {
  if (value == nullptr) return std::nullopt;
  switch (value->value_case()) {
    case AnyValue::kStringValue: return Json(value->string_value());
    case AnyValue::kBoolValue: return Json(value->bool_value());
    case AnyValue::kIntValue: return Json(value->int_value());
    case AnyValue::kDoubleValue: return finite_or_null(value->double_value());
    // Callers choose what nothing means: attributes are skipped, while a log body becomes null.
    default: return std::nullopt;
  }
}

std::string service_name(const OtlpResource* resource) {
  if (resource != nullptr) {
    for (const KeyValue& kv : resource->attributes()) {
      // The first matching key decides. If its value is not a string the search still ends, and a
      // later duplicate is not tried.
      if (kv.key() != "service.name") continue;
      if (kv.has_value() && kv.value().value_case() == AnyValue::kStringValue) return kv.value().string_value();
      break;
    }
  }
  return "unknown";
}

// Each name covers four numbers: 1 to 4 give 1, 5 to 8 give 2, and 21 to 24 give 6. Zero gives 0
// and 25 gives 7, both outside the named cases; -1 wraps round to 2, which divides to 0.
std::string_view severity_name(std::int32_t severity_number) {
  // Compared unsigned, so that negative numbers fall to the last case.
  switch ((static_cast<std::uint32_t>(severity_number) + 3) / 4) {
    case 1: return "TRACE";
    case 2: return "DEBUG";
    case 3: return "INFO";
    case 4: return "WARN";
    case 5: return "ERROR";
    case 6: return "FATAL";
    default: return "UNSPECIFIED";
  }
}

std::vector<HookEvent> span_rows(const ExportTraceServiceRequest& request, const core::Clock& clock) {
  std::vector<HookEvent> rows;
  for (const ResourceSpans& entry : request.resource_spans()) {
    // Worked out once per resource and shared by its spans; the scope level is only walked through
    // and leaves no trace in the rows.
    std::string service = service_name(resource_of(entry));
    for (const ScopeSpans& scope : entry.scope_spans()) {
      for (const Span& span : scope.spans()) rows.push_back(span_row(service, span, clock));
    }
  }
  return rows;
}

std::vector<HookEvent> metric_rows(const ExportMetricsServiceRequest& request, const core::Clock& clock) {
  std::vector<HookEvent> rows;
  for (const ResourceMetrics& entry : request.resource_metrics()) {
    std::string service = service_name(resource_of(entry));
    for (const ScopeMetrics& scope : entry.scope_metrics()) {
      for (const Metric& metric : scope.metrics()) {
        // A gauge's points win over a sum's; a histogram's follow either.
        if (metric.has_gauge() || metric.has_sum()) {
          // Both branches are the same repeated field type, so the reference binds to the
          // request's own points without a copy.
          const auto& points = metric.has_gauge() ? metric.gauge().data_points() : metric.sum().data_points();
          for (const NumberDataPoint& p : points) rows.push_back(number_row(service, metric.name(), p, clock));
        }
        if (metric.has_histogram()) {
          for (const HistogramDataPoint& p : metric.histogram().data_points()) {
            rows.push_back(histogram_row(service, metric.name(), p, clock));
          }
        }
      }
    }
  }
  return rows;
}

std::vector<HookEvent> log_rows(const ExportLogsServiceRequest& request, const core::Clock& clock) {
  std::vector<HookEvent> rows;
  for (const ResourceLogs& entry : request.resource_logs()) {
    // An entry without a resource still yields its rows, under "unknown".
    std::string service = service_name(resource_of(entry));
    for (const ScopeLogs& scope : entry.scope_logs()) {
      for (const LogRecord& record : scope.log_records()) rows.push_back(log_row(service, record, clock));
    }
  }
  return rows;
}

// A request that decodes but holds no spans is a success with an empty vector, not an error.
core::Result<std::vector<HookEvent>> trace_rows_from_body(std::string_view body, Encoding encoding, const core::Clock& clock) {
  return rows_from_body<ExportTraceServiceRequest>(body, encoding, parse_otlp_proto, parse_otlp_json, span_rows, clock);
}

core::Result<std::vector<HookEvent>> metric_rows_from_body(std::string_view body, Encoding encoding, const core::Clock& clock) {
  return rows_from_body<ExportMetricsServiceRequest>(body, encoding, parse_metrics_proto, parse_metrics_json, metric_rows,
                                                     clock);
}

core::Result<std::vector<HookEvent>> log_rows_from_body(std::string_view body, Encoding encoding, const core::Clock& clock) {
  return rows_from_body<ExportLogsServiceRequest>(body, encoding, parse_logs_proto, parse_logs_json, log_rows, clock);
}

}  // namespace pellmoor::server::otlp
