// Protobuf decoding of the export requests: what a full exporter sends,
// merging, and every way a body is refused, each checked against what
// libprotobuf alone would make of the same bytes.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/otlp/decode.hpp"
#include "messages.hpp"
#include "protoc.hpp"
#include "wire.hpp"

namespace pellmoor::server::otlp {
namespace {

using google::protobuf::Message;
using namespace testing;

// The decoder of one request type, boxed so that tables can mix them, and the
// request type itself for libprotobuf's own reading.
struct Decoder {
  // Hands the request back through its base class, so one comparison helper serves all three
  // types.
  std::function<core::Result<std::unique_ptr<Message>>(std::string_view)> parse;
  // Not owned: it points at the default instance of the generated class, which outlives the tests.
  const Message* prototype;
  core::Result<std::unique_ptr<Message>> operator()(std::string_view body) const { return parse(body); }
  // Leaves out the hub's own walk. Each call parses into a new, empty message of the prototype's
  // type, so nothing is carried over from an earlier body.
  bool runtime_accepts(const std::string& body) const {
    std::unique_ptr<Message> m(prototype->New());
    return m->ParseFromString(body);
  }
};

// Builds the type-erased pair from one typed parse function. Request is deduced from that
// function, so the decoder and the prototype can't belong to different types.
template <class Request>
Decoder decoder(core::Result<Request> (*parse)(std::string_view)) {
  auto boxed = [parse](std::string_view body) -> core::Result<std::unique_ptr<Message>> {
    auto r = parse(body);
    // The error is passed on unchanged, because the fault table compares its message word for
    // word.
    if (!r) return std::unexpected(r.error());
    return std::make_unique<Request>(std::move(*r));
  };
  return {boxed, &Request::default_instance()};
}

const Decoder kTraces = decoder(parse_otlp_proto);
const Decoder kMetrics = decoder(parse_metrics_proto);
const Decoder kLogs = decoder(parse_logs_proto);

// A failed ASSERT_TRUE returns from this helper only, so a caller's loop goes on with its next
// case. It also guards the dereference of `got` below.
void expect_decodes_to(const Decoder& decode, const std::string& body, const Message& expected) {
  auto got = decode(body);
  ASSERT_TRUE(got) << got.error().message();
  expect_same(**got, expected);
}

// Each fixture is encoded by protoc and decoded by the hub's parser, and the outcome is compared
// with the message written out here. The expected text therefore states what has to survive
// decoding.
TEST(OtlpDecode, FullExporterRequestsKeepOnlyTheHubsFields) {
  struct Case {
    std::string fixture;
    std::string type;
    Decoder decode;
    std::unique_ptr<Message> expected;
  };
  // Filled by push_back, because an initializer list would copy its elements and the unique_ptr in
  // Case can't be copied.
  std::vector<Case> cases;
  // The array, key-value list and bytes values are written as byte strings, since the hub's schema
  // holds them undecoded. The attribute "bare" has no value at all, which must stay distinct from
  // an empty one.
  cases.push_back({"traces.txtpb", "ExportTraceServiceRequest", kTraces, from_text<ExportTraceServiceRequest>(R"(
    resource_spans {
      resource {
        attributes { key: "service.name" value { string_value: "claude-code" } }
        attributes { key: "host.name" value { string_value: "dev1" } }
      }
      scope_spans { spans {
        name: "tool.call" start_time_unix_nano: 1000000000 end_time_unix_nano: 1002500000
        attributes { key: "session_id" value { string_value: "s-1" } }
        attributes { key: "tokens" value { int_value: -7 } }
        attributes { key: "ratio" value { double_value: 0.25 } }
        attributes { key: "ok" value { bool_value: false } }
        attributes { key: "list" value { array_value: "\n\n*\010\n\006\n\004deep" } }
        attributes { key: "map" value { kvlist_value: "\n\007\n\001x\022\002\030\001" } }
        attributes { key: "raw" value { bytes_value: "\377\376" } }
        attributes { key: "bare" }
      } }
    })")});
  // The last two metrics are expected as bare names: no kind is set on them, yet the entries
  // themselves stay.
  cases.push_back({"metrics.txtpb", "ExportMetricsServiceRequest", kMetrics, from_text<ExportMetricsServiceRequest>(R"(
    resource_metrics {
      resource { attributes { key: "service.name" value { string_value: "vault" } } }
      scope_metrics {
        metrics { name: "requests" sum { data_points {
          start_time_unix_nano: 1 time_unix_nano: 5000000 as_int: 12
          attributes { key: "route" value { string_value: "/x" } }
        } } }
        metrics { name: "latency" histogram { data_points {
          time_unix_nano: 7000000 count: 4 sum: 10 max: 5
        } } }
        metrics { name: "quantiles" }
        metrics { name: "expo" }
      }
    })")});
  // The first record has only an observed time, a negative severity and a list as its body. The
  // second has the plain form of each, so both shapes go through one request.
  cases.push_back({"logs.txtpb", "ExportLogsServiceRequest", kLogs, from_text<ExportLogsServiceRequest>(R"(
    resource_logs {
      resource { attributes { key: "service.name" value { int_value: 5 } } }
      scope_logs {
        log_records {
          observed_time_unix_nano: 3000000 severity_number: -3
          body { kvlist_value: "\n\010\n\001a\022\003\n\001b" }
          attributes { key: "session_id" value { string_value: "s-9" } }
        }
        log_records { time_unix_nano: 9000000 severity_number: 9 severity_text: "notice" body { string_value: "hello" } }
      }
    })")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    bool ok = false;
    std::string body = protoc_encode(c.fixture, c.type, ok);
    // An empty body decodes without error, so a failed encoding has to be caught here, before it
    // looks like a decoder fault. This ends the whole test, leaving out later fixtures.
    ASSERT_TRUE(ok);
    expect_decodes_to(c.decode, body, *c.expected);
  }
}

TEST(OtlpDecode, RepeatedMembersMergeAndTheLastOneOfKindWins) {
  // Makes the inside of one attribute. `value` is an already encoded AnyValue, so a case can give
  // it one kind, two kinds in a row, or a kind with the wrong wire type.
  auto attr = [](std::string_view k, const std::string& value) { return ld(1, k) + ld(2, value); };
  struct Case {
    std::string name;
    Decoder decode;
    std::string body;
    std::unique_ptr<Message> expected;
  };
  std::vector<Case> cases;
  // No bytes at all is a valid request with no entries, not an underflow.
  cases.push_back({"empty body", kTraces, "", from_text<ExportTraceServiceRequest>("")});
  cases.push_back({"empty logs body", kLogs, "", from_text<ExportLogsServiceRequest>("")});
  // One resource whose attribute list is both lists joined in order.
  cases.push_back({"resource twice", kTraces,
                   ld(1, ld(1, ld(1, attr("a", ld(1, "x")))) + ld(1, ld(1, attr("b", ld(1, ""))))),
                   from_text<ExportTraceServiceRequest>(R"(resource_spans { resource {
                     attributes { key: "a" value { string_value: "x" } }
                     attributes { key: "b" value { string_value: "" } } } })")});
  // A repeated plain field replaces the earlier value, unlike the resource above, whose two parts
  // are merged.
  cases.push_back({"name twice keeps the last", kTraces, in_request(ld(5, "first") + ld(5, "second")),
                   from_text<ExportTraceServiceRequest>(R"(resource_spans { scope_spans { spans { name: "second" } } })")});
  // The two number fields exclude each other, so reading as_int clears the 1.5 that came before
  // it. The -2 travels as its 64-bit two's complement pattern.
  cases.push_back({"as-double then as-int", kMetrics,
                   in_request(ld(5, ld(1, fixed64(4, 0x3FF8000000000000) + fixed64(6, static_cast<std::uint64_t>(-2))))),
                   from_text<ExportMetricsServiceRequest>(
                       R"(resource_metrics { scope_metrics { metrics { gauge { data_points { as_int: -2 } } } } })")});
  // Neither number field is sent, and the point must come out with its value unset rather than as
  // 0.
  cases.push_back({"a point without value", kMetrics, in_request(ld(5, ld(1, fixed64(3, 9)))),
                   from_text<ExportMetricsServiceRequest>(
                       R"(resource_metrics { scope_metrics { metrics { gauge { data_points { time_unix_nano: 9 } } } } })")});
  // The array kind comes last, so the attribute ends up with no value the hub keeps.
  cases.push_back({"string then array value", kTraces, in_request(ld(9, attr("k", ld(1, "s") + ld(5, "")))),
                   from_text<ExportTraceServiceRequest>(
                       R"(resource_spans { scope_spans { spans { attributes { key: "k" value { array_value: "" } } } } })")});
  // The padded key still means 10, which is field 1 with wire type 2, and the padded length means
  // 0. The explicit size of 10 is needed because the text holds zero bytes, at which a plain C
  // string would end.
  cases.push_back({"five-byte key and length", kTraces, std::string("\x8a\x80\x80\x80\x00\x80\x80\x80\x80\x00", 10),
                   from_text<ExportTraceServiceRequest>("resource_spans {}")});
  // A negative 32-bit value is sign-extended to 64 bits before encoding, and at seven bits a byte
  // 64 bits take ten bytes.
  cases.push_back({"ten-byte negative severity", kLogs, in_request(key(2, 0) + varint(static_cast<std::uint64_t>(-5))),
                   from_text<ExportLogsServiceRequest>(
                       R"(resource_logs { scope_logs { log_records { severity_number: -5 } } })")});
  // 0x100000009 is 2^32 + 9. Cutting it to 32 bits leaves 9, the same result the JSON reader gives
  // for that number.
  cases.push_back({"severity keeps the low 32 bits", kLogs, in_request(key(2, 0) + varint(0x100000009)),
                   from_text<ExportLogsServiceRequest>(
                       R"(resource_logs { scope_logs { log_records { severity_number: 9 } } })")});
  // 256 is chosen because its low byte is zero: a reader that kept only that byte would give
  // false.
  cases.push_back({"any non-zero varint is true", kTraces, in_request(ld(9, attr("k", key(2, 0) + varint(256)))),
                   from_text<ExportTraceServiceRequest>(
                       R"(resource_spans { scope_spans { spans { attributes { key: "k" value { bool_value: true } } } } })")});
  // Unknown fields of every wire type, a group with a nested group among them.
  cases.push_back({"unknown fields skipped", kTraces,
                   in_request(key(20, 0) + varint(1) + key(21, 1) + "12345678" + key(22, 5) + "1234" + ld(23, "\xff") +
                              key(24, 3) + key(25, 3) + key(1, 0) + varint(1) + key(25, 4) + key(24, 4) + ld(5, "n")),
                   from_text<ExportTraceServiceRequest>(R"(resource_spans { scope_spans { spans { name: "n" } } })")});
  // A wrong wire type on a kind the hub does not keep is skipped like any unknown field.
  cases.push_back({"varint on the array kind", kTraces, in_request(ld(9, attr("k", ld(1, "s") + key(5, 0) + varint(1)))),
                   from_text<ExportTraceServiceRequest>(
                       R"(resource_spans { scope_spans { spans { attributes { key: "k" value { string_value: "s" } } } } })")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_decodes_to(c.decode, c.body, *c.expected);
  }
}

// For each refused body: the exact description, and whether libprotobuf on
// its own would have taken it (the gaps our own walk closes).
TEST(OtlpDecode, FaultsRefuseTheWholeBody) {
  struct Case {
    std::string name;
    Decoder decode;
    std::string body;
    std::string error;
    bool runtime_accepts;
  };
  // Error messages start with the path from the request down to the fault, as Type.field steps
  // joined by " > ". A fault in a known field ends the path with that field, as in "Span.name";
  // one in a key or an unknown field ends it with the message alone, as in "Span".
  std::string span = "ExportTraceServiceRequest.resource_spans > ResourceSpans.scope_spans > ScopeSpans.spans > ";
  std::string record = "ExportLogsServiceRequest.resource_logs > ResourceLogs.scope_logs > ScopeLogs.log_records > ";
  // In "key above 32 bits" the fifth byte adds 16 << 28 = 4294967296 to the low 8, which makes the
  // 4294967304 of the message. In "length past the enclosing message" the three bytes asked for do
  // exist, but behind the end of the resource entry, so the limit that counts is the entry's and
  // not the body's. Texts with a zero byte inside are given an explicit size to keep them whole.
  const std::vector<Case> cases = {
      {"unterminated key", kTraces, "\x80", "ExportTraceServiceRequest: invalid varint", false},
      {"eleven-byte varint", kTraces, in_request(key(20, 0) + std::string(10, '\xff') + "\x01"),
       span + "Span: invalid varint", false},
      {"key above 32 bits", kTraces, std::string("\x88\x80\x80\x80\x10\x01", 6),
       "ExportTraceServiceRequest: invalid key value: 4294967304", true},
      // Keys and lengths are 32-bit varints to the runtime: five bytes at most,
      // whatever the value.
      {"six-byte key", kTraces, std::string("\x8a\x80\x80\x80\x80\x00\x00", 7),
       "ExportTraceServiceRequest: invalid varint", false},
      {"six-byte length", kTraces, key(1, 2) + std::string("\x80\x80\x80\x80\x80\x00", 6),
       "ExportTraceServiceRequest.resource_spans: invalid varint", false},
      {"six-byte length of a skipped field", kTraces, key(5, 2) + std::string("\x80\x80\x80\x80\x80\x00", 6),
       "ExportTraceServiceRequest: invalid varint", false},
      {"wire type 6", kTraces, key(1, 6), "ExportTraceServiceRequest: invalid wire type value: 6", false},
      {"wire type 7", kTraces, key(3, 7), "ExportTraceServiceRequest: invalid wire type value: 7", false},
      {"field number 0", kTraces, std::string("\x00\x01", 2), "ExportTraceServiceRequest: invalid tag value: 0", false},
      {"known field as varint", kTraces, key(1, 0) + varint(1),
       "ExportTraceServiceRequest.resource_spans: invalid wire type: 0 (expected 2)", true},
      {"log time as varint", kLogs, in_request(key(1, 0) + varint(5)),
       record + "LogRecord.time_unix_nano: invalid wire type: 0 (expected 1)", true},
      {"span name as fixed64", kTraces, in_request(fixed64(5, 1)), span + "Span.name: invalid wire type: 1 (expected 2)",
       true},
      {"severity as fixed32", kLogs, in_request(key(2, 5) + "1234"),
       record + "LogRecord.severity_number: invalid wire type: 5 (expected 0)", true},
      {"length past the end", kTraces, key(1, 2) + varint(5) + "ab",
       "ExportTraceServiceRequest.resource_spans: buffer underflow", false},
      {"length past the enclosing message", kTraces, ld(1, key(2, 2) + varint(3)) + "abc",
       "ExportTraceServiceRequest.resource_spans > ResourceSpans.scope_spans: buffer underflow", false},
      {"short fixed64", kTraces, in_request(key(7, 1) + "123"), span + "Span.start_time_unix_nano: buffer underflow",
       false},
      {"short unknown fixed32", kTraces, in_request(key(16, 5) + "12"), span + "Span: buffer underflow", false},
      {"span name not UTF-8", kTraces, in_request(ld(5, "caf\xe9")), span + "Span.name: invalid UTF-8 string", false},
      {"attribute key not UTF-8", kTraces, in_request(ld(9, ld(1, "\xc3"))),
       span + "Span.attributes > KeyValue.key: invalid UTF-8 string", false},
      {"end group closing nothing", kTraces, key(5, 4), "ExportTraceServiceRequest: unexpected end group", false},
      {"end group of another field", kTraces, key(5, 3) + key(6, 4), "ExportTraceServiceRequest: unexpected end group",
       false},
      {"unterminated group", kTraces, key(5, 3) + key(1, 0) + varint(1), "ExportTraceServiceRequest: buffer underflow",
       false},
      {"end group inside an embedded message", kTraces, ld(1, key(5, 4)),
       "ExportTraceServiceRequest.resource_spans > ResourceSpans: unexpected end group", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = c.decode(c.body);
    // Has to stop here on failure, since error() may be read only when there is no value. It ends
    // the whole test, so cases after a wrongly accepted body don't run.
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.error);
    // Pins the runtime's own verdict too, so a change in what libprotobuf accepts shows up as a
    // failure even while the hub's walk stays the same.
    EXPECT_EQ(c.decode.runtime_accepts(c.body), c.runtime_accepts);
  }
}

// Here the walk and the runtime must agree on every case, so one `valid` flag serves for both.
TEST(OtlpDecode, StringsMustBeStrictUtf8LikeTheRuntimeWants) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Several cases sit right at a limit: F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80
  // 80 would be the next one. An overlong form such as E0 80 AF spends three bytes on 0x2F, which
  // fits in one.
  const std::vector<Case> cases = {
      {"plain", true},
      {"h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80", true},
      {"\xef\xbf\xbf\xf4\x8f\xbf\xbf", true},  // U+FFFF and U+10FFFF
      {"\xc0\x80", false},                     // overlong NUL
      {"\xe0\x80\xaf", false},                 // overlong slash
      {"\xed\xa0\x80", false},                 // surrogate
      {"\xf4\x90\x80\x80", false},             // above U+10FFFF
      {"\xe2\x82", false},                     // cut short
      {"\x80", false},                         // lone continuation
      {"\xff", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Field 5 of a span is its name, which the schema declares as a string and which is therefore
    // checked as UTF-8.
    std::string body = in_request(ld(5, c.text));
    EXPECT_EQ(parse_otlp_proto(body).has_value(), c.valid);
    ExportTraceServiceRequest alone;
    EXPECT_EQ(alone.ParseFromString(body), c.valid);
  }
}

// The budget is 100 levels below the request; the resource entry, scope entry
// and span take three of them, each skipped group one more.
TEST(OtlpDecode, NestingBudgetMatchesTheRuntime) {
  // Each turn wraps the text so far in a start and an end marker of field 20, so n = 2 gives
  // start, start, end, end. The schema has no field 20, so the groups are skipped, and only their
  // depth matters.
  auto groups = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out = key(20, 3) + out + key(20, 4);
    return out;
  };
  struct Case {
    std::string name;
    std::string body;
    bool ok;
  };
  // Both pairs straddle the same limit: 3 + 97 = 100 levels pass and 3 + 98 = 101 fail, just as
  // 100 and 101 do directly in the request.
  const std::vector<Case> cases = {
      {"100 groups in the request", groups(100), true},
      {"101 groups in the request", groups(101), false},
      {"97 groups in a span", in_request(groups(97)), true},
      {"98 groups in a span", in_request(groups(98)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parse_otlp_proto(c.body);
    EXPECT_EQ(got.has_value(), c.ok);
    if (!got) {
      // Only the ending is compared, because the path before it differs between a fault in the
      // request and one in a span.
      EXPECT_TRUE(got.error().message().ends_with(": recursion limit reached")) << got.error().message();
    }
    ExportTraceServiceRequest alone;
    EXPECT_EQ(alone.ParseFromString(c.body), c.ok);
  }
}

// Array, key-value list and bytes values are opaque runs: however deep they
// nest, and whatever they hold, they take no level and cannot fail.
TEST(OtlpDecode, ValuesOfKindsNotKeptAreNotLookedInto) {
  std::string nested = ld(1, "x");
  // Each turn adds an array value with one element, which would be two message levels if decoded.
  // The 300 turns would make 600, far above the budget of 100, so this passes only while the value
  // is left unopened.
  for (int i = 0; i < 300; ++i) nested = ld(5, ld(1, nested));
  // The second and third values hold bytes that break off inside a varint, so reading them as
  // messages would fail.
  const std::vector<std::string> values = {nested, ld(6, "\xff\xff\xff"), ld(7, std::string(3, '\x80'))};
  for (const auto& value : values) {
    auto got = parse_otlp_proto(in_request(ld(9, ld(1, "k") + ld(2, value))));
    ASSERT_TRUE(got) << got.error().message();
    const auto& v = got->resource_spans(0).scope_spans(0).spans(0).attributes(0).value();
    // The kind is still recorded, which sets such an attribute apart from one sent without a
    // value. The next check makes sure that it doesn't pass for one of the four readable kinds.
    EXPECT_NE(v.value_case(), AnyValue::VALUE_NOT_SET);
    EXPECT_FALSE(v.has_string_value() || v.has_bool_value() || v.has_int_value() || v.has_double_value());
  }
}

}  // namespace
}  // namespace pellmoor::server::otlp
