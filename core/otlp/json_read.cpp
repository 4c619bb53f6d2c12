/*
 * Turns the node tree of one strictly parsed JSON text into a protobuf request. Each of the three
 * parse functions hands `read` a lambda that walks resource entries, scope entries and records,
 * adding one message per array element, even for an element of the wrong type. The walk rests on
 * `at`, which answers null for what is missing, and on small converters that turn an unfit node
 * into 0, an empty string or no value. So only the parse of the text itself can fail. The statics
 * shared between calls, a null node and an empty list, are never changed.
 */
#include "core/otlp/json_read.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellmoor::server::otlp {
namespace {

using core::json::Node;

// One shared null node, so that `at` can return a reference that stays valid after the call.
const Node& null_node() {
  static const Node null;
  return null;
}

// The member of that name, or nothing when `node` is not an object or lacks
// it. Of repeated names the last one counts.
const Node* find(const Node& node, std::string_view name) {
  if (node.kind != Node::Kind::object) return nullptr;
  // Searched from the back, so in {"a":1,"a":2} the 2 is met first and wins.
  for (auto it = node.members.rbegin(); it != node.members.rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

// Lookup that never fails, so that paths chain: a missing member gives null.
const Node& at(const Node& node, std::string_view name) {
  const Node* member = find(node, name);
  return member ? *member : null_node();
}

// Anything but an array iterates as an empty list, so the loops over it need no check of their
// own.
const std::vector<Node>& items(const Node& node) {
  static const std::vector<Node> none;
  return node.kind == Node::Kind::array ? node.items : none;
}

std::string text(const Node& node) { return node.kind == Node::Kind::string ? node.text : std::string(); }

// Also keeps out a second sign: of "+-5", "-5" is left once the plus is gone, and from_chars would
// read that as a signed number.
bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Takes the whole text or nothing: "12x" stops before the end and a value beyond the range of Int
// sets `ec`, and both give nullopt. from_chars knows no leading plus, so callers strip it first.
template <class Int>
std::optional<Int> parse_int(std::string_view digits_with_sign) {
  Int v{};
  auto [end, ec] = std::from_chars(digits_with_sign.data(), digits_with_sign.data() + digits_with_sign.size(), v);
  if (ec != std::errc() || end != digits_with_sign.data() + digits_with_sign.size()) return std::nullopt;
  return v;
}

// Unsigned 64-bit decimal text with an optional plus sign: the form OTLP/JSON
// gives 64-bit integers. Every other value reads as 0.
std::uint64_t nanos(const Node& node) {
  // The JSON number 5 gives 0 here, the string "5" gives 5. A string above 18446744073709551615
  // overflows and gives 0 too.
  if (node.kind != Node::Kind::string) return 0;
  std::string_view s = node.text;
  if (s.starts_with('+')) s.remove_prefix(1);
  if (!all_digits(s)) return 0;
  return parse_int<std::uint64_t>(s).value_or(0);
}

// A signed 64-bit integer as `intValue` and `asInt` carry it: decimal text,
// or, as exporters commonly write it, a JSON integer number.
std::optional<std::int64_t> signed_int(const Node& node) {
  if (node.kind == Node::Kind::number) {
    // Judged by spelling: 2.0 and 1e3 are refused although their values are whole.
    if (node.text.find_first_of(".eE") != std::string::npos) return std::nullopt;
    return parse_int<std::int64_t>(node.text);
  }
  if (node.kind != Node::Kind::string) return std::nullopt;
  std::string_view s = node.text;
  bool negative = s.starts_with('-');
  if (negative || s.starts_with('+')) s.remove_prefix(1);
  if (!all_digits(s)) return std::nullopt;
  // Parse with the sign kept so that the most negative value fits.
  return negative ? parse_int<std::int64_t>(node.text) : parse_int<std::int64_t>(s);
}

bool integer_literal(const Node& node) {
  return node.kind == Node::Kind::number && node.text.find_first_of(".eE") == std::string::npos;
}

std::optional<double> number(const Node& node) {
  if (node.kind != Node::Kind::number) return std::nullopt;
  // Whole numbers pass as well, so 3 becomes 3.0, but a number in quotes was already turned away
  // above.
  auto value = core::json::to_json(node);
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

// Appends to `out` one entry per element. An element that is not an object becomes an entry with
// an empty key and no value, so the count still matches the list.
void read_attributes(const Node& list, google::protobuf::RepeatedPtrField<KeyValue>& out) {
  for (const Node& item : items(list)) *out.Add() = json_to_kv(item);
}

template <class Entry>
void read_resource(const Node& entry, Entry& out) {
  const Node& attributes = at(at(entry, "resource"), "attributes");
  // Leaves before mutable_resource() is called, since that call alone marks the resource as
  // present. An empty attribute array does make a present, empty resource.
  if (attributes.kind != Node::Kind::array) return;
  read_attributes(attributes, *out.mutable_resource()->mutable_attributes());
}

// ---- traces

void read_span(const Node& node, Span& span) {
  span.set_name(text(at(node, "name")));
  span.set_start_time_unix_nano(nanos(at(node, "startTimeUnixNano")));
  span.set_end_time_unix_nano(nanos(at(node, "endTimeUnixNano")));
  read_attributes(at(node, "attributes"), *span.mutable_attributes());
}

// ---- metrics

void read_number_point(const Node& node, NumberDataPoint& point) {
  point.set_time_unix_nano(nanos(at(node, "timeUnixNano")));
  // A usable asDouble wins over asInt. With {"asDouble":"x","asInt":"7"} the string is no number,
  // so 7 is taken; with neither usable the value stays unset, not 0.
  if (auto d = number(at(node, "asDouble"))) {
    point.set_as_double(*d);
  } else if (auto i = signed_int(at(node, "asInt"))) {
    point.set_as_int(*i);
  }
  read_attributes(at(node, "attributes"), *point.mutable_attributes());
}

// A count as decimal text, or as a JSON integer that is not negative.
std::uint64_t count(const Node& node) {
  if (node.kind == Node::Kind::string) return nanos(node);
  // The number 4 gives 4, while -4 and 4.0 give 0. A string goes through `nanos` above, where "-4"
  // fails the digit check and gives 0 as well.
  if (!integer_literal(node) || node.text.starts_with('-')) return 0;
  return parse_int<std::uint64_t>(node.text).value_or(0);
}

void read_histogram_point(const Node& node, HistogramDataPoint& point) {
  point.set_time_unix_nano(nanos(at(node, "timeUnixNano")));
  point.set_count(count(at(node, "count")));
  // A missing sum, min or max becomes 0 and can't be told from a reported 0 afterwards.
  point.set_sum(number(at(node, "sum")).value_or(0.0));
  point.set_min(number(at(node, "min")).value_or(0.0));
  point.set_max(number(at(node, "max")).value_or(0.0));
  read_attributes(at(node, "attributes"), *point.mutable_attributes());
}

void read_metric(const Node& node, Metric& metric) {
  metric.set_name(text(at(node, "name")));
  // At most one kind: the first whose data points are an array, even an empty one.
  if (const Node& points = at(at(node, "gauge"), "dataPoints"); points.kind == Node::Kind::array) {
    // The mutable call selects the kind even if no point follows, so an empty array still yields a
    // gauge. A gauge without a dataPoints array never gets here and leaves the choice to sum, then
    // histogram.
    auto& out = *metric.mutable_gauge()->mutable_data_points();
    for (const Node& p : points.items) read_number_point(p, *out.Add());
  } else if (const Node& points = at(at(node, "sum"), "dataPoints"); points.kind == Node::Kind::array) {
    auto& out = *metric.mutable_sum()->mutable_data_points();
    for (const Node& p : points.items) read_number_point(p, *out.Add());
  } else if (const Node& points = at(at(node, "histogram"), "dataPoints"); points.kind == Node::Kind::array) {
    auto& out = *metric.mutable_histogram()->mutable_data_points();
    for (const Node& p : points.items) read_histogram_point(p, *out.Add());
  }
}

// ---- logs

// A JSON integer within the signed 64-bit range, kept to its low 32 bits.
std::int32_t severity_number(const Node& node) {
  if (!integer_literal(node)) return 0;
  auto v = parse_int<std::int64_t>(node.text);
  // The unsigned steps drop the high bits: 4294967305 is 2^32 + 9 and gives 9, while -3 comes
  // through as -3. Text outside the signed 64-bit range gives 0.
  return v ? static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*v))) : 0;
}

// The body is looked up with `find`, because `at` gives null both for a missing member and for
// "body": null. The first leaves the body absent, the second makes it an empty string.
void read_log_record(const Node& node, LogRecord& record) {
  record.set_time_unix_nano(nanos(at(node, "timeUnixNano")));
  record.set_observed_time_unix_nano(nanos(at(node, "observedTimeUnixNano")));
  record.set_severity_number(severity_number(at(node, "severityNumber")));
  record.set_severity_text(text(at(node, "severityText")));
  // A body member of any value is a string body: only its text is kept.
  if (const Node* body = find(node, "body")) record.mutable_body()->set_string_value(text(at(*body, "stringValue")));
  read_attributes(at(node, "attributes"), *record.mutable_attributes());
}

// The parsed body, or the JSON reader's own error.
template <class Request, class Fill>
core::Result<Request> read(std::string_view body, Fill fill) {
  auto root = core::json::parse_strict(body);
  if (!root) return std::unexpected(root.error());
  Request request;
  // `fill` gets references into `root`, which therefore has to live until it returns. It reports
  // nothing back, as no content is an error by then.
  fill(*root, request);
  return request;
}

}  // namespace

KeyValue json_to_kv(const Node& attribute) {
  KeyValue kv;
  kv.set_key(text(at(attribute, "key")));
  const Node& value = at(attribute, "value");
  // Kinds are tried in this order, whatever the order in the text, and the first usable one wins:
  // {"stringValue":5,"intValue":"7"} gives the integer 7. mutable_value() is called only inside a
  // branch, so with no usable kind the value stays absent.
  if (const Node& s = at(value, "stringValue"); s.kind == Node::Kind::string) {
    kv.mutable_value()->set_string_value(s.text);
  } else if (auto i = signed_int(at(value, "intValue"))) {
    kv.mutable_value()->set_int_value(*i);
  } else if (const Node& b = at(value, "boolValue"); b.kind == Node::Kind::boolean) {
    kv.mutable_value()->set_bool_value(b.boolean);
  } else if (auto d = number(at(value, "doubleValue"))) {
    kv.mutable_value()->set_double_value(*d);
  }
  return kv;
}

core::Result<ExportTraceServiceRequest> parse_otlp_json(std::string_view body) {
  return read<ExportTraceServiceRequest>(body, [](const Node& root, ExportTraceServiceRequest& out) {
    // A stray element still counts: "resourceSpans": [5] gives one resource entry with no resource
    // and no scopes.
    for (const Node& entry : items(at(root, "resourceSpans"))) {
      ResourceSpans& rs = *out.add_resource_spans();
      read_resource(entry, rs);
      for (const Node& scope : items(at(entry, "scopeSpans"))) {
        ScopeSpans& ss = *rs.add_scope_spans();
        for (const Node& span : items(at(scope, "spans"))) read_span(span, *ss.add_spans());
      }
    }
  });
}

core::Result<ExportMetricsServiceRequest> parse_metrics_json(std::string_view body) {
  return read<ExportMetricsServiceRequest>(body, [](const Node& root, ExportMetricsServiceRequest& out) {
    for (const Node& entry : items(at(root, "resourceMetrics"))) {
      ResourceMetrics& rm = *out.add_resource_metrics();
      read_resource(entry, rm);
      for (const Node& scope : items(at(entry, "scopeMetrics"))) {
        ScopeMetrics& sm = *rm.add_scope_metrics();
        // A metric with none of the kinds `read_metric` knows is still added, with its name alone.
        for (const Node& metric : items(at(scope, "metrics"))) read_metric(metric, *sm.add_metrics());
      }
    }
  });
}

core::Result<ExportLogsServiceRequest> parse_logs_json(std::string_view body) {
  return read<ExportLogsServiceRequest>(body, [](const Node& root, ExportLogsServiceRequest& out) {
    for (const Node& entry : items(at(root, "resourceLogs"))) {
      ResourceLogs& rl = *out.add_resource_logs();
      read_resource(entry, rl);
      for (const Node& scope : items(at(entry, "scopeLogs"))) {
        ScopeLogs& sl = *rl.add_scope_logs();
        for (const Node& record : items(at(scope, "logRecords"))) read_log_record(record, *sl.add_log_records());
      }
    }
  });
}

}  // namespace pellmoor::server::otlp
