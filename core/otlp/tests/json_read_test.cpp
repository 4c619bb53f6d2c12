// OTLP/JSON reading: only malformed JSON is refused; every member of the
// wrong shape takes its default.

#include <gtest/gtest.h>

#include "core/otlp/json_read.hpp"
#include "messages.hpp"

namespace pellmoor::server::otlp {
namespace {

using namespace testing;

// Each body goes through the trace, metric and log readers, which must agree: all three accept it
// or all three refuse it. The error text is compared for the trace reader alone.
TEST(OtlpJson, OnlyMalformedJsonIsRefused) {
  struct Case {
    std::string body;
    std::string error;  // empty: reads as a request without entries
  };
  // The root need not be an object, and a missing or misshapen list reads as no entries. The depth
  // pair sits on the limit: 128 nested arrays pass, while the 129th opening bracket fails at
  // column 129. Columns count from 1, so the second brace of {} {} is column 4. A form feed is not
  // JSON whitespace, hence the refusal at column 1.
  const std::vector<Case> cases = {
      {"{}", ""},
      {"[]", ""},
      {" \t\r\n{\"resourceSpans\": 5}\n", ""},
      {"{\"resourceSpans\": {}}", ""},
      {"\"text\"", ""},
      {std::string(128, '[') + std::string(128, ']'), ""},
      {std::string(129, '[') + std::string(129, ']'), "recursion limit exceeded at line 1 column 129"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"protobuf", "expected value at line 1 column 1"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"\f{}", "expected value at line 1 column 1"},
      {"{\"a\": \"\xff\"}", "invalid unicode code point at line 1 column 8"},
      {"{\"resourceSpans\": [}", "expected value at line 1 column 20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto traces = parse_otlp_json(c.body);
    auto metrics = parse_metrics_json(c.body);
    auto logs = parse_logs_json(c.body);
    if (c.error.empty()) {
      // Asserted before the dereferences below. Sizes cannot be negative, so a sum of 0 means that
      // no reader produced an entry.
      ASSERT_TRUE(traces && metrics && logs);
      EXPECT_EQ(traces->resource_spans_size() + metrics->resource_metrics_size() + logs->resource_logs_size(), 0);
    } else {
      // The negated OR demands that all three failed; error() may be read only on a result without
      // a value.
      ASSERT_FALSE(traces || metrics || logs);
      EXPECT_EQ(traces.error().message(), c.error);
    }
  }
}

// A time is a string of decimal digits with an optional plus, so "+42" gives 42. A JSON number, an
// empty string, a minus, a stray letter or a leading space leaves it unset. The range is unsigned
// 64-bit: 18446744073709551615 is kept, and one more is dropped rather than wrapped.
TEST(OtlpJson, SpansAndTheNanosecondRule) {
  auto got = parse_otlp_json(R"({"resourceSpans": [
    {"resource": {"attributes": [{"key": "service.name", "value": {"stringValue": "cli"}}]},
     "scopeSpans": [{"scope": {"name": "ignored"}, "spans": [
       {"name": "a", "startTimeUnixNano": "1234567890123456789", "endTimeUnixNano": "+42", "traceId": "ab"},
       {"name": 5, "startTimeUnixNano": 1234567890123456789, "endTimeUnixNano": ""},
       {"startTimeUnixNano": "+", "endTimeUnixNano": "-5"},
       {"startTimeUnixNano": "12a", "endTimeUnixNano": "18446744073709551615"},
       {"startTimeUnixNano": "18446744073709551616", "endTimeUnixNano": " 1"},
       "not a span",
       {"name": "first", "name": "last", "attributes": "none"}
     ]}, {}]},
    {"resource": {"attributes": {}}, "scopeSpans": []},
    {"resource": {"attributes": []}},
    5
  ]})");
  ASSERT_TRUE(got) << got.error().message();
  // Misshapen entries still yield empty records, so "not a span" and the bare 5 keep their places
  // in the lists. Of two name members the last wins. Attributes given as {} leave the resource
  // out, while [] gives a present but empty one, and the comparison tells these apart.
  expect_same(*got, *from_text<ExportTraceServiceRequest>(R"(
    resource_spans {
      resource { attributes { key: "service.name" value { string_value: "cli" } } }
      scope_spans {
        spans { name: "a" start_time_unix_nano: 1234567890123456789 end_time_unix_nano: 42 }
        spans { }
        spans { }
        spans { end_time_unix_nano: 18446744073709551615 }
        spans { }
        spans { }
        spans { name: "last" }
      }
      scope_spans { }
    }
    resource_spans { }
    resource_spans { resource { } }
    resource_spans { })"));
}

// An integer may be a string or a JSON integer within signed 64 bits; a double must be a JSON
// number, and 42 counts. A string beats a boolean that stands before it in the text, and an
// unusable intValue such as "4x" lets the boolean through. Arrays, key lists and bytes leave the
// value unset but keep the key.
TEST(OtlpJson, AttributeValues) {
  struct Case {
    std::string attribute;
    std::string expected;  // KeyValue as protobuf text
  };
  const std::vector<Case> cases = {
      {R"({"key": "s", "value": {"stringValue": "x"}})", R"(key: "s" value { string_value: "x" })"},
      {R"({"key": "i", "value": {"intValue": "42"}})", R"(key: "i" value { int_value: 42 })"},
      {R"({"key": "i", "value": {"intValue": "-9223372036854775808"}})",
       R"(key: "i" value { int_value: -9223372036854775808 })"},
      {R"({"key": "i", "value": {"intValue": "+7"}})", R"(key: "i" value { int_value: 7 })"},
      {R"({"key": "i", "value": {"intValue": 42}})", R"(key: "i" value { int_value: 42 })"},  // as exporters write it
      {R"({"key": "i", "value": {"intValue": 4.5}})", R"(key: "i")"},
      {R"({"key": "i", "value": {"intValue": "9223372036854775808"}})", R"(key: "i")"},
      {R"({"key": "i", "value": {"intValue": "-"}})", R"(key: "i")"},
      {R"({"key": "i", "value": {"intValue": "4x", "boolValue": true}})", R"(key: "i" value { bool_value: true })"},
      {R"({"key": "b", "value": {"boolValue": false}})", R"(key: "b" value { bool_value: false })"},
      {R"({"key": "b", "value": {"boolValue": "true"}})", R"(key: "b")"},
      {R"({"key": "d", "value": {"doubleValue": 42}})", R"(key: "d" value { double_value: 42 })"},
      {R"({"key": "d", "value": {"doubleValue": -1.5e3}})", R"(key: "d" value { double_value: -1500 })"},
      {R"({"key": "d", "value": {"doubleValue": "1.5"}})", R"(key: "d")"},
      {R"({"key": "both", "value": {"boolValue": true, "stringValue": "wins"}})",
       R"(key: "both" value { string_value: "wins" })"},
      {R"({"key": "a", "value": {"arrayValue": {"values": [{"stringValue": "x"}]}}})", R"(key: "a")"},
      {R"({"key": "m", "value": {"kvlistValue": {"values": []}}})", R"(key: "m")"},
      {R"({"key": "raw", "value": {"bytesValue": "AAE="}})", R"(key: "raw")"},
      {R"({"value": {"stringValue": "keyless"}})", R"(value { string_value: "keyless" })"},
      {R"({"key": 5, "value": "x"})", ""},
      {R"([1, 2])", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    // json_to_kv takes a parsed node, so a malformed case ends the test at the next assertion.
    auto node = core::json::parse_strict(c.attribute);
    ASSERT_TRUE(node);
    expect_same(json_to_kv(*node), *from_text<KeyValue>(c.expected));
  }
}

// A usable asDouble outranks asInt; with neither usable, the point stays without a value. The
// first kind whose dataPoints is an array decides: an empty gauge array hides the sum, but an
// object there lets the sum through. A count may be a string or a non-negative JSON integer, so 7
// and "+3" are read, while 7.0, -1 and 18446744073709551616 are dropped.
TEST(OtlpJson, MetricPoints) {
  auto got = parse_metrics_json(R"({"resourceMetrics": [{"scopeMetrics": [{"metrics": [
    {"name": "numbers", "gauge": {"dataPoints": [
      {"timeUnixNano": "5", "asDouble": 1.5, "asInt": "2", "startTimeUnixNano": "1"},
      {"asInt": "2", "attributes": [{"key": "k", "value": {"intValue": "3"}}]},
      {"asInt": 2},
      {"asDouble": 42},
      {"asDouble": "1.5", "asInt": "x"}
    ]}},
    {"name": "first array wins", "gauge": {"dataPoints": []}, "sum": {"dataPoints": [{"asInt": "1"}]}},
    {"name": "sum", "gauge": {"dataPoints": {}}, "sum": {"dataPoints": [{"asInt": "1"}]}},
    {"name": "hist", "histogram": {"dataPoints": [
      {"count": "7", "sum": 10, "min": 0.5, "max": 5, "timeUnixNano": "9"},
      {"count": 7},
      {"count": -1},
      {"count": "x"},
      {"count": 7.0},
      {"count": 18446744073709551616},
      {"count": "+3", "sum": "10"}
    ]}},
    {"name": "summary", "summary": {"dataPoints": [{"count": "1"}]}}
  ]}]}]})");
  ASSERT_TRUE(got) << got.error().message();
  expect_same(*got, *from_text<ExportMetricsServiceRequest>(R"(
    resource_metrics { scope_metrics {
      metrics { name: "numbers" gauge {
        data_points { time_unix_nano: 5 as_double: 1.5 }
        data_points { as_int: 2 attributes { key: "k" value { int_value: 3 } } }
        data_points { as_int: 2 }
        data_points { as_double: 42 }
        data_points { }
      } }
      metrics { name: "first array wins" gauge { } }
      metrics { name: "sum" sum { data_points { as_int: 1 } } }
      metrics { name: "hist" histogram {
        data_points { count: 7 sum: 10 min: 0.5 max: 5 time_unix_nano: 9 }
        data_points { count: 7 }
        data_points { }
        data_points { }
        data_points { }
        data_points { }
        data_points { count: 3 }
      } }
      metrics { name: "summary" }
    } })"));
}

// A severity must be a JSON integer within signed 64 bits, and its low 32 bits are kept:
// 4294967305 is 2^32 + 9 and reads as 9. A body that is present becomes a string, empty when it
// has no usable stringValue, even for null; a record without one gets no body.
TEST(OtlpJson, LogRecords) {
  auto got = parse_logs_json(R"({"resourceLogs": [{"resource": {"dropped": 1}, "scopeLogs": [{"logRecords": [
    {"timeUnixNano": "1", "observedTimeUnixNano": "2", "severityNumber": 9, "severityText": "info",
     "body": {"stringValue": "hi"}, "attributes": [{"key": "session_id", "value": {"stringValue": "s"}}]},
    {"severityNumber": 9.5, "body": {"intValue": "3"}},
    {"severityNumber": "9", "body": null},
    {"severityNumber": 4294967305},
    {"severityNumber": -1, "body": "plain"},
    {"severityNumber": 9223372036854775808},
    {"severityNumber": 9e0, "body": {"stringValue": 1}},
    {}
  ]}]}]})");
  ASSERT_TRUE(got) << got.error().message();
  expect_same(*got, *from_text<ExportLogsServiceRequest>(R"(
    resource_logs { scope_logs {
      log_records { time_unix_nano: 1 observed_time_unix_nano: 2 severity_number: 9 severity_text: "info"
                    body { string_value: "hi" } attributes { key: "session_id" value { string_value: "s" } } }
      log_records { body { string_value: "" } }
      log_records { body { string_value: "" } }
      log_records { severity_number: 9 }
      log_records { severity_number: -1 body { string_value: "" } }
      log_records { }
      log_records { body { string_value: "" } }
      log_records { }
    } })"));
}

}  // namespace
}  // namespace pellmoor::server::otlp
