// OTLP requests to hub event rows: the same request in protobuf and in JSON
// must give the same rows, down to the compact text of each payload.

#include "hub/server/otlp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <google/protobuf/text_format.h>

namespace pellmoor::server::otlp {
namespace {

// In milliseconds. Rows without a time of their own show this value, which none of the request
// times gives.
constexpr std::int64_t kNow = 1'700'000'000'123;

// One row as one line: source app, session id, type, timestamp, payload.
std::string describe(const HookEvent& e) {
  // These optional fields are not part of the line returned below, so they are checked to be unset
  // here; otherwise a row that filled one would go unnoticed.
  EXPECT_FALSE(e.id || e.model_name || e.agent_id || e.agent_type) << e.hook_event_type;
  // The payload is compared as text, which a comparison of parsed values would not match for
  // strictness: 10 and 10.0 differ here, and so does another key order.
  return e.source_app + " | " + e.session_id + " | " + e.hook_event_type + " | " +
         (e.timestamp ? std::to_string(*e.timestamp) : "-") + " | " + core::json::compact(e.payload);
}

// Turns protobuf text into the bytes a client would send. The type has to be the request the text
// was written for, since its field names are looked up there.
template <class Request>
std::string proto_body(const std::string& text) {
  Request request;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &request)) << text;
  return request.SerializeAsString();
}

using RowsFromBody = core::Result<std::vector<HookEvent>> (*)(std::string_view, Encoding, const core::Clock&);

// One list of rows serves both encodings, so a case that fills in both texts also checks that they
// agree.
struct Case {
  std::string name;
  std::string proto_text;  // the request as protobuf text; empty when only JSON can say it
  std::string json;        // the same request as OTLP/JSON; empty when only protobuf can say it
  std::vector<std::string> rows;
};

// Request is used just to encode the protobuf text; the rows come from the function passed in, and
// the two have to belong to the same signal. An empty text skips its encoding, so a case with both
// left empty would check nothing.
template <class Request>
void expect_rows(RowsFromBody rows_from_body, const std::vector<Case>& cases) {
  core::ManualClock clock(kNow);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, Encoding>> bodies;
    if (!c.proto_text.empty()) bodies.emplace_back(proto_body<Request>(c.proto_text), Encoding::protobuf);
    if (!c.json.empty()) bodies.emplace_back(c.json, Encoding::json);
    for (const auto& [body, encoding] : bodies) {
      SCOPED_TRACE(encoding == Encoding::json ? "json" : "protobuf");
      auto rows = rows_from_body(body, encoding, clock);
      // A fatal failure returns from this helper, so the remaining cases are skipped, but the
      // calling test carries on.
      ASSERT_TRUE(rows) << rows.error().message();
      std::vector<std::string> got;
      for (const auto& r : *rows) got.push_back(describe(r));
      EXPECT_EQ(got, c.rows);
    }
  }
}

// Times are cut down to whole milliseconds: 1002500000 - 1000000000 is 2500000 ns, giving a
// duration_ms of 2. Array, key-value list, bytes and empty attributes leave no key in the payload.
// Attributes are written over the fixed keys, so one named span_name replaces the span's own name.
TEST(OtlpRows, Spans) {
  // duration_ms appears from one whole millisecond on. Equal times, 999999 ns and an end before
  // the start leave it out. The untimed span has a start of 0, so its duration is 3000000 ns - 0 =
  // 3 ms, although the row itself is stamped by the clock.
  expect_rows<ExportTraceServiceRequest>(trace_rows_from_body, {
      {"timed span with attributes of every kind",
       R"(resource_spans { resource { attributes { key: "service.name" value { string_value: "cli" } } }
          scope_spans { spans { name: "tool" start_time_unix_nano: 1000000000 end_time_unix_nano: 1002500000
            attributes { key: "session_id" value { string_value: "s-1" } }
            attributes { key: "n" value { int_value: -3 } }
            attributes { key: "d" value { double_value: 10 } }
            attributes { key: "b" value { bool_value: true } }
            attributes { key: "arr" value { array_value: "" } }
            attributes { key: "kv" value { kvlist_value: "" } }
            attributes { key: "raw" value { bytes_value: "x" } }
            attributes { key: "bare" } } } })",
       R"({"resourceSpans": [{"resource": {"attributes": [{"key": "service.name", "value": {"stringValue": "cli"}}]},
          "scopeSpans": [{"spans": [{"name": "tool", "startTimeUnixNano": "1000000000", "endTimeUnixNano": "1002500000",
            "attributes": [{"key": "session_id", "value": {"stringValue": "s-1"}},
                           {"key": "n", "value": {"intValue": "-3"}},
                           {"key": "d", "value": {"doubleValue": 10}},
                           {"key": "b", "value": {"boolValue": true}},
                           {"key": "arr", "value": {"arrayValue": {"values": []}}},
                           {"key": "kv", "value": {"kvlistValue": {}}},
                           {"key": "raw", "value": {"bytesValue": "eA=="}},
                           {"key": "bare"}]}]}]}]})",
       {R"(cli | s-1 | otlp.span | 1000 | {"b":true,"d":10.0,"duration_ms":2,"n":-3,"session_id":"s-1","span_name":"tool"})"}},
      {"durations under a millisecond, none and backwards; untimed spans take the clock",
       R"(resource_spans { scope_spans {
            spans { name: "same" start_time_unix_nano: 5000000 end_time_unix_nano: 5000000 }
            spans { name: "short" start_time_unix_nano: 5000000 end_time_unix_nano: 5999999 }
            spans { name: "back" start_time_unix_nano: 9000000 end_time_unix_nano: 1000000 }
            spans { name: "untimed" end_time_unix_nano: 3000000 } } })",
       R"({"resourceSpans": [{"scopeSpans": [{"spans": [
            {"name": "same", "startTimeUnixNano": "5000000", "endTimeUnixNano": "5000000"},
            {"name": "short", "startTimeUnixNano": "5000000", "endTimeUnixNano": "5999999"},
            {"name": "back", "startTimeUnixNano": "9000000", "endTimeUnixNano": "1000000"},
            {"name": "untimed", "endTimeUnixNano": "3000000"}]}]}]})",
       {R"(unknown |  | otlp.span | 5 | {"span_name":"same"})", R"(unknown |  | otlp.span | 5 | {"span_name":"short"})",
        R"(unknown |  | otlp.span | 9 | {"span_name":"back"})",
        R"(unknown |  | otlp.span | 1700000000123 | {"duration_ms":3,"span_name":"untimed"})"}},
      {"attributes override fixed keys; only a string session id counts",
       R"(resource_spans { scope_spans { spans { name: "orig"
            attributes { key: "span_name" value { string_value: "renamed" } }
            attributes { key: "session_id" value { int_value: 7 } } } } })",
       R"({"resourceSpans": [{"scopeSpans": [{"spans": [{"name": "orig", "attributes": [
            {"key": "span_name", "value": {"stringValue": "renamed"}},
            {"key": "session_id", "value": {"intValue": "7"}}]}]}]}]})",
       {R"(unknown |  | otlp.span | 1700000000123 | {"session_id":7,"span_name":"renamed"})"}},
      {"a later equal key replaces an earlier one",
       R"(resource_spans { scope_spans { spans {
            attributes { key: "session_id" value { string_value: "a" } }
            attributes { key: "session_id" value { string_value: "b" } } } } })",
       "", {R"(unknown | b | otlp.span | 1700000000123 | {"session_id":"b","span_name":""})"}},
      {"non-finite doubles become null", R"(resource_spans { scope_spans { spans {
            attributes { key: "nan" value { double_value: nan } }
            attributes { key: "inf" value { double_value: -inf } } } } })",
       "", {R"(unknown |  | otlp.span | 1700000000123 | {"inf":null,"nan":null,"span_name":""})"}},
  });
}

// The first service.name attribute decides. If it is not a string the name is "unknown", even when
// a later one is, which is the opposite of ordinary attributes, where the later of two equal keys
// wins. An empty string is kept as it is, and the key is case-sensitive.
TEST(OtlpRows, ServiceNameIsWorkedOutPerResource) {
  // Two spans under one resource, so that the loop at the end can check that both take the same
  // name.
  auto request = [](const std::string& resource) {
    return R"(resource_spans { )" + resource + R"( scope_spans { spans { name: "a" } spans { name: "b" } } })";
  };
  struct Case {
    std::string resource;
    std::string source_app;
  };
  const std::vector<Case> cases = {
      {R"(resource { attributes { key: "service.name" value { string_value: "svc" } } })", "svc"},
      {R"(resource { attributes { key: "host" value { string_value: "h" } }
                     attributes { key: "service.name" value { string_value: "" } } })", ""},
      {R"(resource { attributes { key: "service.name" value { int_value: 1 } }
                     attributes { key: "service.name" value { string_value: "late" } } })", "unknown"},
      {R"(resource { attributes { key: "service.name" } attributes { key: "service.name" value { string_value: "x" } } })",
       "unknown"},
      {R"(resource { attributes { key: "Service.Name" value { string_value: "svc" } } })", "unknown"},
      {R"(resource { })", "unknown"},
      {"", "unknown"},
  };
  core::ManualClock clock(kNow);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    auto rows = trace_rows_from_body(proto_body<ExportTraceServiceRequest>(request(c.resource)), Encoding::protobuf, clock);
    ASSERT_TRUE(rows);
    // Without this count, a request that gave no rows would pass the loop below unchecked.
    ASSERT_EQ(rows->size(), 2u);
    for (const auto& r : *rows) EXPECT_EQ(r.source_app, c.source_app);
  }
}

// Points of gauges and sums both become "scalar" rows and keep the kind of number sent: 5 stays an
// integer, 1.5 a double. A point without a number still gives a row, with a null value and the
// clock's time. Attributes are written last here too, so one named "value" replaces the measured
// number.
TEST(OtlpRows, MetricPoints) {
  // For histograms avg is sum / count, 10 / 4 = 2.5, and is left out when count is 0, which avoids
  // dividing by zero. A missing sum reads as 0.0. A min or max of 0 is left out as if it had not
  // been sent, while -1 is kept. An infinite sum makes avg infinite as well, so both become null.
  expect_rows<ExportMetricsServiceRequest>(metric_rows_from_body, {
      {"number points of gauges and sums",
       R"(resource_metrics { resource { attributes { key: "service.name" value { string_value: "vault" } } }
          scope_metrics {
            metrics { name: "g" gauge {
              data_points { time_unix_nano: 2000000 as_int: 5 attributes { key: "session_id" value { string_value: "s" } } }
              data_points { time_unix_nano: 3000000 as_double: 1.5 }
              data_points { } } }
            metrics { name: "s" sum { data_points { time_unix_nano: 4000000 as_double: 2
              attributes { key: "value" value { string_value: "replaced" } } } } } } })",
       R"({"resourceMetrics": [{"resource": {"attributes": [{"key": "service.name", "value": {"stringValue": "vault"}}]},
          "scopeMetrics": [{"metrics": [
            {"name": "g", "gauge": {"dataPoints": [
              {"timeUnixNano": "2000000", "asInt": "5", "attributes": [{"key": "session_id", "value": {"stringValue": "s"}}]},
              {"timeUnixNano": "3000000", "asDouble": 1.5},
              {}]}},
            {"name": "s", "sum": {"dataPoints": [{"timeUnixNano": "4000000", "asDouble": 2,
              "attributes": [{"key": "value", "value": {"stringValue": "replaced"}}]}]}}]}]}]})",
       {R"(vault |  | otlp.metric | 2 | {"metric_name":"g","metric_type":"scalar","session_id":"s","value":5})",
        R"(vault |  | otlp.metric | 3 | {"metric_name":"g","metric_type":"scalar","value":1.5})",
        R"(vault |  | otlp.metric | 1700000000123 | {"metric_name":"g","metric_type":"scalar","value":null})",
        R"(vault |  | otlp.metric | 4 | {"metric_name":"s","metric_type":"scalar","value":"replaced"})"}},
      {"histogram points",
       R"(resource_metrics { scope_metrics { metrics { name: "h" histogram {
            data_points { time_unix_nano: 1000000 count: 4 sum: 10 min: 0 max: 5 }
            data_points { time_unix_nano: 1000000 count: 0 sum: 3 min: -1 }
            data_points { time_unix_nano: 1000000 count: 2 }
            data_points { } } } } })",
       R"({"resourceMetrics": [{"scopeMetrics": [{"metrics": [{"name": "h", "histogram": {"dataPoints": [
            {"timeUnixNano": "1000000", "count": "4", "sum": 10, "min": 0, "max": 5},
            {"timeUnixNano": "1000000", "count": 0, "sum": 3, "min": -1},
            {"timeUnixNano": "1000000", "count": 2},
            {}]}}]}]}]})",
       {R"(unknown |  | otlp.metric | 1 | {"avg":2.5,"count":4,"max":5.0,"metric_name":"h","metric_type":"histogram","sum":10.0})",
        R"(unknown |  | otlp.metric | 1 | {"count":0,"metric_name":"h","metric_type":"histogram","min":-1.0,"sum":3.0})",
        R"(unknown |  | otlp.metric | 1 | {"count":2,"metric_name":"h","metric_type":"histogram","sum":0.0})",
        R"(unknown |  | otlp.metric | 1700000000123 | {"count":0,"metric_name":"h","metric_type":"histogram","sum":0.0})"}},
      {"a gauge's points win over a sum's, a histogram's come after; a bare metric gives nothing",
       R"(resource_metrics { scope_metrics {
            metrics { name: "both" gauge { data_points { time_unix_nano: 1000000 as_int: 1 } }
                                   sum { data_points { time_unix_nano: 1000000 as_int: 2 } }
                                   histogram { data_points { time_unix_nano: 1000000 count: 1 sum: 4 } } }
            metrics { name: "summary" } } })",
       "",
       {R"(unknown |  | otlp.metric | 1 | {"metric_name":"both","metric_type":"scalar","value":1})",
        R"(unknown |  | otlp.metric | 1 | {"avg":4.0,"count":1,"metric_name":"both","metric_type":"histogram","sum":4.0})"}},
      {"non-finite values become null",
       R"(resource_metrics { scope_metrics {
            metrics { name: "n" gauge { data_points { time_unix_nano: 1000000 as_double: nan } } }
            metrics { name: "h" histogram { data_points { time_unix_nano: 1000000 count: 2 sum: inf min: nan max: -inf } } } } })",
       "",
       {R"(unknown |  | otlp.metric | 1 | {"metric_name":"n","metric_type":"scalar","value":null})",
        R"(unknown |  | otlp.metric | 1 | {"avg":null,"count":2,"max":null,"metric_name":"h","metric_type":"histogram","min":null,"sum":null})"}},
  });
}

// The time is taken from time_unix_nano, then from observed_time_unix_nano, then from the clock:
// the first record has both 2000000 and 9000000 and is stamped 2. Severity text wins over the
// number, so "oops" is shown where 17 would give ERROR.
TEST(OtlpRows, LogRecords) {
  // The third record's body is an empty string in protobuf and an empty value in JSON. Its "body"
  // attribute replaces either one, which is why a single expected row fits both. In the second
  // case the integer body is kept as a number, an array or empty body becomes null, and a session
  // id that is a bool stays in the payload without filling the session column.
  expect_rows<ExportLogsServiceRequest>(log_rows_from_body, {
      {"severity, body and time",
       R"(resource_logs { resource { attributes { key: "service.name" value { string_value: "agent" } } }
          scope_logs {
            log_records { time_unix_nano: 2000000 observed_time_unix_nano: 9000000 severity_number: 9
                          body { string_value: "hi" } attributes { key: "session_id" value { string_value: "s-2" } } }
            log_records { observed_time_unix_nano: 3000000 severity_number: 17 severity_text: "oops" }
            log_records { severity_number: 25 body { string_value: "" } attributes { key: "body" value { bool_value: true } } } } })",
       R"({"resourceLogs": [{"resource": {"attributes": [{"key": "service.name", "value": {"stringValue": "agent"}}]},
          "scopeLogs": [{"logRecords": [
            {"timeUnixNano": "2000000", "observedTimeUnixNano": "9000000", "severityNumber": 9, "body": {"stringValue": "hi"},
             "attributes": [{"key": "session_id", "value": {"stringValue": "s-2"}}]},
            {"observedTimeUnixNano": "3000000", "severityNumber": 17, "severityText": "oops"},
            {"severityNumber": 25, "body": {}, "attributes": [{"key": "body", "value": {"boolValue": true}}]}]}]}]})",
       {R"(agent | s-2 | otlp.log | 2 | {"body":"hi","session_id":"s-2","severity":"INFO"})",
        R"(agent |  | otlp.log | 3 | {"body":null,"severity":"oops"})",
        R"(agent |  | otlp.log | 1700000000123 | {"body":true,"severity":"UNSPECIFIED"})"}},
      {"bodies of other kinds",
       R"(resource_logs { scope_logs {
            log_records { time_unix_nano: 1000000 severity_number: -1 body { int_value: 4 } }
            log_records { time_unix_nano: 1000000 body { array_value: "" } }
            log_records { time_unix_nano: 1000000 body { } attributes { key: "session_id" value { bool_value: true } } } } })",
       "",
       {R"(unknown |  | otlp.log | 1 | {"body":4,"severity":"UNSPECIFIED"})",
        R"(unknown |  | otlp.log | 1 | {"body":null,"severity":"UNSPECIFIED"})",
        R"(unknown |  | otlp.log | 1 | {"body":null,"session_id":true,"severity":"UNSPECIFIED"})"}},
  });
}

// An empty protobuf body is a request with every field unset, while JSON needs at least "{}". Read
// as protobuf, "{}" opens a group and then starts a four-byte field with nothing behind it. The
// last body announces five bytes for field 1 and ends there.
TEST(OtlpRows, BodiesThatDoNotDecodeGiveNoRows) {
  core::ManualClock clock(kNow);
  struct Case {
    std::string body;
    Encoding encoding;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"", Encoding::protobuf, true},
      {"", Encoding::json, false},
      {"{}", Encoding::protobuf, false},
      {"{}", Encoding::json, true},
      {"\x0a\x05", Encoding::protobuf, false},
  };
  // The three functions share one signature, so a single loop can run them all; none of these
  // bodies holds anything particular to one signal.
  for (auto rows_from_body : {trace_rows_from_body, metric_rows_from_body, log_rows_from_body}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.body);
      auto rows = rows_from_body(c.body, c.encoding, clock);
      ASSERT_EQ(rows.has_value(), c.ok);
      if (rows) {
        EXPECT_TRUE(rows->empty());
      }
    }
  }
}

// Two kinds of nothing have to be told apart. A NaN or infinite double gives a JSON null, so its
// key stays in a payload; a kind without a JSON form gives no value at all, and its key is left
// out. Integers keep the full 64-bit range, down to -9223372036854775808, without passing through
// a double.
TEST(OtlpRows, KvToJsonCoversEveryKind) {
  auto value = [](const std::string& text) {
    // Array and key-value list values are written as quoted strings in these cases, because that
    // is how this AnyValue's text form takes them.
    AnyValue v;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &v)) << text;
    return v;
  };
  struct Case {
    std::string any_value;  // protobuf text
    std::optional<std::string> json;
  };
  const std::vector<Case> cases = {
      {R"(string_value: "h\303\251")", R"("hé")"},
      {R"(string_value: "")", R"("")"},
      {"bool_value: false", "false"},
      {"int_value: -9223372036854775808", "-9223372036854775808"},
      {"int_value: 9223372036854775807", "9223372036854775807"},
      {"double_value: 10", "10.0"},
      {"double_value: -0.5", "-0.5"},
      {"double_value: nan", "null"},
      {"double_value: inf", "null"},
      {R"(array_value: "\n\002\n\000")", std::nullopt},
      {R"(kvlist_value: "")", std::nullopt},
      {R"(bytes_value: "\001")", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.any_value);
    AnyValue v = value(c.any_value);
    auto got = kv_to_json(&v);
    // Fatal, because the comparison below dereferences c.json whenever there is a result. It also
    // separates "null" from std::nullopt.
    ASSERT_EQ(got.has_value(), c.json.has_value());
    if (got) {
      EXPECT_EQ(core::json::compact(*got), *c.json);
    }
  }
  // A null pointer is valid input and counts as no value, so an attribute or body that was not
  // sent needs no check by the caller.
  EXPECT_FALSE(kv_to_json(nullptr));
}

// The names cover bands of four numbers: 1 to 4 is TRACE, 5 to 8 DEBUG, 9 to 12 INFO, 13 to 16
// WARN, 17 to 20 ERROR and 21 to 24 FATAL. The cases take both ends of each band, where an
// off-by-one would show, and then the values just outside, 0 and 25.
TEST(OtlpRows, SeverityNames) {
  struct Case {
    std::int32_t number;
    std::string name;
  };
  // Negative numbers and the two limits of the type are included because the number comes from the
  // sender; they too have to give a name.
  const std::vector<Case> cases = {
      {0, "UNSPECIFIED"}, {1, "TRACE"}, {4, "TRACE"},  {5, "DEBUG"},        {8, "DEBUG"},
      {9, "INFO"},        {12, "INFO"}, {13, "WARN"},  {16, "WARN"},        {17, "ERROR"},
      {20, "ERROR"},      {21, "FATAL"}, {24, "FATAL"}, {25, "UNSPECIFIED"}, {-1, "UNSPECIFIED"},
      {std::numeric_limits<std::int32_t>::min(), "UNSPECIFIED"}, {std::numeric_limits<std::int32_t>::max(), "UNSPECIFIED"},
  };
  for (const auto& c : cases) EXPECT_EQ(severity_name(c.number), c.name) << c.number;
}

}  // namespace
}  // namespace pellmoor::server::otlp
