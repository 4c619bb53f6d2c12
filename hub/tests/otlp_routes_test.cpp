// The OTLP intake end to end over HTTPS: real exporters in, stored rows and
// stream frames out.

#include <regex>

#include "core/base/files.hpp"
#include "core/base/vault_replies.hpp"
#include "core/net/request_reading.hpp"
#include "core/sqlite/database.hpp"
#include "core/testing/command.hpp"
#include "hub/server/otlp_routes.hpp"
#include "hub_fixture.hpp"

namespace pellmoor::server {
namespace {

using testing::StreamFrames;

// The exporter client beside this source tree: tests/otel.
const std::filesystem::path kOtelDir = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                                       "tests" / "otel";

// Runs a program from an argument vector (no shell); its exit status, or -1.
int run(const std::vector<std::string>& argv) { return core::testing::run_command(argv).exit_code; }

// Sends requests to the OTLP port through the fixture's client and checks the result in the hub's
// database file by SQL, so what was stored is seen without going through the hub's own replies.
class OtlpIntake : public testing::HubTest {
 protected:
  // Without an authorization argument the valid token is sent, and without a content type that
  // header is left unset. A transport failure is recorded as a test failure and yields a default
  // response, so the caller carries on instead of stopping here.
  core::net::HttpResponse post(std::string_view path, std::string body, std::optional<std::string> content_type,
                               std::optional<std::string> authorization = std::nullopt) {
    core::net::HttpRequest req;
    req.method = "POST";
    req.url = url(path, ports.otlp);
    req.header("Authorization", authorization.value_or("Bearer " + tls.token));
    if (content_type) req.header("Content-Type", *content_type);
    req.body = std::move(body);
    auto r = client->send(req);
    EXPECT_TRUE(r) << (r ? "" : r.error().chain());
    return r ? *r : core::net::HttpResponse{};
  }

  // Stored events as "source_app|session_id|hook_event_type|payload|timestamp", by id.
  std::vector<std::string> rows() {
    return query("SELECT source_app || '|' || session_id || '|' || hook_event_type || '|' || payload || '|' || "
                 "timestamp FROM events ORDER BY id");
  }
  // Opens the file read-only for each call and returns just the first column as text. That is why
  // rows() joins its columns into one string; a statement selecting several columns would lose the
  // others.
  std::vector<std::string> query(const std::string& sql) {
    auto db = core::sqlite::Database::open(dir / "gwk_events.db", core::sqlite::OpenMode::read_only);
    auto q = db->query(sql);
    return q->collect([](const core::sqlite::Statement& s) { return s.column_text(0); }).value();
  }
};

// One span per name, under a resource named "svc", as protobuf.
std::string spans_proto(std::initializer_list<std::string> names) {
  otlp::ExportTraceServiceRequest request;
  auto* entry = request.add_resource_spans();
  auto* attr = entry->mutable_resource()->add_attributes();
  attr->set_key("service.name");
  attr->mutable_value()->set_string_value("svc");
  auto* scope = entry->add_scope_spans();
  for (const auto& name : names) {
    auto* span = scope->add_spans();
    span->set_name(name);
    // Nanoseconds: 5'000'000 / 1'000'000 = 5, the millisecond timestamp that ends the expected
    // rows.
    span->set_start_time_unix_nano(5'000'000);
  }
  return request.SerializeAsString();
}

// Has neither a resource nor a start time, so its row gets the source "unknown" and the time of
// arrival.
constexpr std::string_view kJsonSpan = R"({"resourceSpans":[{"scopeSpans":[{"spans":[{"name":"j"}]}]}]})";

// The encoding is both an argument to the exporter script and the name of the test case.
struct ExporterCase {
  std::string encoding;
  std::vector<std::string> rows;  // "now" stands for a metric's collection time
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class Exporters : public OtlpIntake, public ::testing::WithParamInterface<ExporterCase> {};

TEST_P(Exporters, SpansMetricsAndLogsBecomeRowsAndFrames) {
  ASSERT_TRUE(std::filesystem::exists(kOtelDir / "node_modules")) << "run: npm ci --prefix tests/otel";
  StreamFrames frames;
  // The stream is opened before the exporter runs, so that the frames for its rows have a
  // listener. ws stays in scope until they have been collected.
  auto ws = open_stream(frames);
  ASSERT_TRUE(ws);

  // Taken just before and just after the exporter runs; the two times bracket the collection time
  // of the metric points, which the test cannot know in advance.
  const auto before = core::unix_ms_now();
  const std::filesystem::path ca = dir / "tls" / "server.crt";
  // Node reads NODE_EXTRA_CA_CERTS when it starts, so it has to be in the environment of the new
  // process. It makes the client accept the hub's own certificate without turning verification
  // off.
  ASSERT_EQ(run({"env", "NODE_EXTRA_CA_CERTS=" + ca.string(), "OTLP_TOKEN=" + tls.token, "node",
                 (kOtelDir / "send.mjs").string(), url("", ports.otlp), GetParam().encoding}),
            0);
  const auto after = core::unix_ms_now();

  // Metric points carry the reader's collection time; the rest fixed times.
  std::vector<std::string> got = rows();
  for (auto& row : got) {
    if (row.find("|otlp.metric|") == std::string::npos) continue;
    // The timestamp is the last field, so searching from the end finds its bar even if the payload
    // contains one.
    const auto bar = row.rfind('|');
    const auto stamp = std::stoll(row.substr(bar + 1));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    row = row.substr(0, bar + 1) + "now";
  }
  EXPECT_EQ(got, GetParam().rows);

  // Each stored row went out once, with its id, in the order stored.
  auto sent = frames.wait(got.size());
  // Fatal, because the loop below uses the frame index to read stored_payloads as well.
  ASSERT_EQ(sent.size(), got.size());
  const auto stored_payloads = query("SELECT payload FROM events ORDER BY id");
  for (std::size_t i = 0; i < sent.size(); ++i) {
    auto frame = core::json::Json::parse(sent[i]);
    EXPECT_EQ(frame.at("type"), "event");
    // Ids start at 1 in the fresh store, so frame 0 carries id 1. A frame sent twice or out of
    // order would break the sequence.
    EXPECT_EQ(frame.at("data").at("id"), static_cast<std::int64_t>(i + 1));
    // Both sides are parsed first, so the frame's key order and spacing do not matter here.
    EXPECT_EQ(frame.at("data").at("payload"), core::json::Json::parse(stored_payloads[i]));
  }
}

// The payload keys are in alphabetical order. A session id fills its column when it is a string:
// "s-42" does, while the number 9 stays in the payload and leaves the column empty. The
// histogram's average is its sum over its count, 10 / 3 = 3.3333333333333335.
const std::vector<std::string> kProtoRows = {
    R"(otel-js|s-42|otlp.span|{"cached":false,"duration_ms":2,"files":7,"ratio":0.5,"session_id":"s-42","span_name":"compile"}|1000000)",
    R"(otel-js||otlp.span|{"session_id":9,"span_name":"renamed"}|1001000)",
    R"(otel-js||otlp.metric|{"metric_name":"requests","metric_type":"scalar","route":"/x","session_id":"s-42","value":3}|now)",
    R"(otel-js||otlp.metric|{"metric_name":"temperature","metric_type":"scalar","room":"lab","value":21.5}|now)",
    R"(otel-js||otlp.metric|{"avg":3.3333333333333335,"count":3,"max":5.0,"metric_name":"latency","metric_type":"histogram","min":1.0,"sum":10.0}|now)",
    R"(otel-js|s-42|otlp.log|{"body":"hello","session_id":"s-42","severity":"INFO"}|2000000)",
    R"(otel-js||otlp.log|{"body":12,"severity":"oops"}|2001000)",
};

// The JSON exporter writes integers as JSON numbers, which read as integers
// too; only a log body is read from its string member alone.
const std::vector<std::string> kJsonRows = {
    kProtoRows[0], kProtoRows[1], kProtoRows[2], kProtoRows[3], kProtoRows[4], kProtoRows[5],
    R"(otel-js||otlp.log|{"body":"","severity":"oops"}|2001000)",
};

INSTANTIATE_TEST_SUITE_P(OtlpIntake, Exporters,
                         ::testing::Values(ExporterCase{"proto", kProtoRows}, ExporterCase{"json", kJsonRows}),
                         [](const auto& info) { return info.param.encoding; });

// "application/json", alone or with a charset parameter, selects JSON; the other values tried
// here, and a missing header, fall to protobuf. An empty body shows the difference: in protobuf it
// is a valid request with no records and gets 200, but it is not a JSON document and gets 400. A
// protobuf body one byte short is refused because its outer length runs past the end.
TEST_F(OtlpIntake, ContentTypeChoosesTheDecoder) {
  const std::string proto = spans_proto({"p"});
  const std::string json(kJsonSpan);
  struct Case {
    std::optional<std::string> content_type;
    std::string body;
    int status;
    std::vector<std::string> rows;
  } cases[] = {
      {"application/x-protobuf", proto, 200, {"svc||otlp.span|{\"span_name\":\"p\"}|5"}},
      {std::nullopt, proto, 200, {"svc||otlp.span|{\"span_name\":\"p\"}|5"}},
      {"text/plain", proto, 200, {"svc||otlp.span|{\"span_name\":\"p\"}|5"}},
      {"application/json", json, 200, {"unknown||otlp.span|{\"span_name\":\"j\"}|"}},
      {"application/json; charset=utf-8", json, 200, {"unknown||otlp.span|{\"span_name\":\"j\"}|"}},
      {"application/x-protobuf", "", 200, {}},
      // Read as protobuf, where JSON text does not decode.
      {"APPLICATION/JSON", json, 400, {}},
      {"application/json\xc3\xa9", json, 400, {}},
      {"application/x-protobuf", "{}", 400, {}},
      {std::nullopt, "{}", 400, {}},
      {"application/json", "", 400, {}},
      {"application/json", "{\"resourceSpans\":[", 400, {}},
      {"application/x-protobuf", proto.substr(0, proto.size() - 1), 400, {}},
  };
  for (const auto& c : cases) {
    const std::string label = c.content_type.value_or("(none)") + " / " + std::to_string(c.body.size()) + " bytes";
    // Taken anew for each case as the lower bound for a row stamped on arrival.
    const auto before = core::unix_ms_now();
    auto r = post("/v1/traces", c.body, c.content_type);
    EXPECT_EQ(r.status, c.status) << label;
    if (c.status == 200) {
      EXPECT_EQ(r.body, "{}") << label;
      EXPECT_EQ(r.header("content-type"), "application/json") << label;
    } else {
      EXPECT_EQ(r.body, "") << label;
    }
    auto got = rows();
    ASSERT_EQ(got.size(), c.rows.size()) << label;
    for (std::size_t i = 0; i < got.size(); ++i) {
      // A span without a start time is stamped on arrival.
      if (c.rows[i].ends_with('|')) {
        // An expected row that ends in a bar is a prefix; what follows it in the stored row is
        // read as the arrival time.
        ASSERT_TRUE(got[i].starts_with(c.rows[i])) << label << ": " << got[i];
        EXPECT_GE(std::stoll(got[i].substr(c.rows[i].size())), before) << label;
      } else {
        EXPECT_EQ(got[i], c.rows[i]) << label;
      }
    }
    // Empties the table so that the next case's row count covers its own request alone.
    auto db = core::sqlite::Database::open(dir / "gwk_events.db", core::sqlite::OpenMode::read_write_create);
    ASSERT_TRUE(db->exec("DELETE FROM events"));
  }
}

// An agent's telemetry of a vault read, as Claude Code exports it with raw
// API bodies and detailed tracing on: the raw request body in the logs, the
// tool's span, and the next model request's span in an export of its own.
// No stored row and no stream frame holds the value; the rest is kept.
TEST_F(OtlpIntake, TheVaultsAnswerInAnAgentsTelemetryIsNeitherStoredNorStreamed) {
  // Three exports in a row carry the same answer in different places: a request body inside a log
  // attribute, the tool's own span, and a later span that knows the tool by its call id alone.
  StreamFrames frames;
  auto ws = open_stream(frames);
  ASSERT_TRUE(ws);
  const std::string secret = "ghp_OTLP_SECRET";
  // The answer is a content list whose text is itself JSON, so the value sits in a string within a
  // string. Replacing it has to cope with the escaped quotes around it.
  const std::string result = R"([{"type":"text","text":"{\"value\": \")" + secret + R"(\"}"}])";
  // Turns a plain object into the OTLP list form: {"a": "b"} becomes [{"key": "a", "value":
  // {"stringValue": "b"}}].
  auto attributes = [](const core::json::Json& pairs) {
    core::json::Json list = core::json::Json::array();
    for (const auto& [key, value] : pairs.items())
      list.push_back({{"key", key}, {"value", {{"stringValue", value}}}});
    return list;
  };
  // The result does not name its tool. It is tied to the vault call in the assistant's message
  // through the shared id "toolu_1".
  const core::json::Json request_body = {
      {"model", "m"},
      {"messages",
       {{{"role", "assistant"},
         {"content", {{{"type", "tool_use"}, {"id", "toolu_1"}, {"name", "mcp__lockmere__get_secret"}}}}},
        {{"role", "user"},
         {"content", {{{"type", "tool_result"}, {"tool_use_id", "toolu_1"}, {"content", core::json::Json::parse(result)}}}}}}}};
  // request_body goes in as dumped text, which escapes it once more: the value is now inside JSON
  // held in a string attribute.
  const core::json::Json logs = {
      {"resourceLogs",
       {{{"scopeLogs",
          {{{"logRecords",
             {{{"body", {{"stringValue", "claude_code.api_request_body"}}},
               {"attributes", attributes({{"event.name", "api_request_body"}, {"body", request_body.dump()}})}}}}}}}}}}};
  auto spans = [&](const core::json::Json& pairs) {
    return core::json::Json{
        {"resourceSpans",
         {{{"scopeSpans", {{{"spans", {{{"name", "claude_code.span"}, {"attributes", attributes(pairs)}}}}}}}}}}}
        .dump();
  };
  EXPECT_EQ(post("/v1/logs", logs.dump(), "application/json").status, 200);
  // This span gives both the tool name and the id "toolu_2". It has to be posted before the next
  // one, whose context mentions "toolu_2" and no tool name.
  EXPECT_EQ(post("/v1/traces",
                 spans({{"tool_name", "mcp__lockmere__get_secret"},
                        {"tool_use_id", "toolu_2"},
                        {"new_context", "[TOOL RESULT: mcp__lockmere__get_secret]\n" + result}}),
                 "application/json")
                .status,
            200);
  EXPECT_EQ(post("/v1/traces", spans({{"span.type", "llm_request"}, {"new_context", "[TOOL RESULT: toolu_2]\n" + result}}),
                 "application/json")
                .status,
            200);

  const auto stored = query("SELECT payload FROM events ORDER BY id");
  ASSERT_EQ(stored.size(), 3u);
  for (const auto& payload : stored) {
    EXPECT_EQ(payload.find(secret), std::string::npos) << payload;
    // Looking for the marker as well shows that the value was replaced, and not that the payload
    // went missing or arrived without its answer.
    EXPECT_NE(payload.find(std::string(core::vault_replies::kWithheld)), std::string::npos) << payload;
  }
  // The tool name survives in the log row, so the request body was not withheld as a whole.
  EXPECT_NE(stored[0].find("mcp__lockmere__get_secret"), std::string::npos) << stored[0];
  for (const auto& frame : frames.wait(3)) EXPECT_EQ(frame.find(secret), std::string::npos) << frame;
}

TEST_F(OtlpIntake, UndecodableBodiesAreRefusedWithTheirSignalsWarning) {
  struct Case {
    std::string path, line;
  } cases[] = {{"/v1/traces", "OTLP parse error: "},
               {"/v1/metrics", "OTLP metrics parse error: "},
               {"/v1/logs", "OTLP logs parse error: "}};
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    // "[1," is JSON cut short. In the protobuf body both bytes have the continuation bit set, so
    // the first tag never ends.
    auto json = post(c.path, "[1,", "application/json");
    auto proto = post(c.path, "\xff\xff", "application/x-protobuf");
    auto fine = post(c.path, "{}", "application/json");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(json.status, 400) << c.path;
    EXPECT_EQ(proto.status, 400) << c.path;
    EXPECT_EQ(fine.status, 200) << c.path;
    std::size_t n = 0;
    // Counts the warnings by searching on from one past the last hit. Two are expected, one for
    // each bad body; the well-formed "{}" must add none.
    for (auto at = log.find(c.line); at != std::string::npos; at = log.find(c.line, at + 1)) ++n;
    EXPECT_EQ(n, 2u) << c.path << "\n" << log;
  }
  EXPECT_TRUE(rows().empty());
}

std::string upper(std::string text) {
  // toupper needs a value that fits unsigned char; a negative char passed directly would be
  // undefined behaviour.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The token is checked before the route: a GET or an unknown path gives 401 without it, and 405 or
// 404 once it is right. The match is exact, so a lower-case scheme, a second space, an upper-cased
// token and the audit token are all refused. OPTIONS is answered with 200 without a token, even on
// a path that is not an intake route.
TEST_F(OtlpIntake, GuardStandsInFrontOfEveryPath) {
  const std::string good = "Bearer " + tls.token;
  struct Case {
    std::string method, path;
    std::optional<std::string> authorization;
    int status;
  } cases[] = {
      {"POST", "/v1/traces", std::nullopt, 401},
      {"POST", "/v1/traces", "Bearer " + tls.audit_token, 401},
      {"POST", "/v1/logs", "bearer " + tls.token, 401},
      {"POST", "/v1/metrics", "Bearer  " + tls.token, 401},
      {"POST", "/v1/metrics", "Bearer " + upper(tls.token), 401},
      {"GET", "/v1/traces", std::nullopt, 401},
      {"GET", "/v1/traces", good, 405},
      {"POST", "/v1/nowhere", std::nullopt, 401},
      {"POST", "/v1/nowhere", good, 404},
      {"OPTIONS", "/v1/traces", std::nullopt, 200},
      {"OPTIONS", "/anything", std::nullopt, 200},
  };
  const std::string body = spans_proto({"x"});
  for (const auto& c : cases) {
    // Built by hand because post() sends POST and fills in the valid token when none is given.
    core::net::HttpRequest req;
    req.method = c.method;
    req.url = url(c.path, ports.otlp);
    if (c.authorization) req.header("Authorization", *c.authorization);
    // The body would decode and give a row, so a refusal comes from the guard or the routing, and
    // the empty table at the end means something.
    if (c.method == "POST") req.header("Content-Type", "application/x-protobuf").body = body;
    auto r = client->send(req);
    ASSERT_TRUE(r) << r.error().chain();
    const std::string label = c.method + " " + c.path + " " + c.authorization.value_or("(none)");
    EXPECT_EQ(r->status, c.status) << label;
    EXPECT_EQ(r->body, "") << label;
    // Expected on the refusals too; without this header a browser would hide the status from a
    // page of another origin.
    EXPECT_EQ(r->header("access-control-allow-origin"), "*") << label;
  }
  EXPECT_TRUE(rows().empty());
}

TEST_F(OtlpIntake, BodyOverTheLimitIsRefused) {
  // One byte over the limit. These zero bytes are not a valid protobuf message either, so 413
  // instead of 400 shows that the size is judged before decoding.
  auto r = post("/v1/traces", std::string(core::net::kBodyLimit + 1, '\0'), "application/x-protobuf");
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.body, "Failed to buffer the request body: length limit exceeded");
  EXPECT_TRUE(rows().empty());
}

// A trigger makes the store refuse the rows of the service "poison"; the rows
// around them are stored and broadcast, and the request still succeeds.
TEST_F(OtlpIntake, RefusedRowIsLoggedAndSkipped) {
  {
    // The inner block closes this connection before any request is sent. The trigger is kept in
    // the database itself, so it also applies to inserts made through the hub's connection.
    auto db = core::sqlite::Database::open(dir / "gwk_events.db", core::sqlite::OpenMode::read_write_create);
    ASSERT_TRUE(db->exec("CREATE TRIGGER refuse BEFORE INSERT ON events WHEN NEW.source_app = 'poison' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  // Builds a request with two resources that differ in their service name. "poison" comes first,
  // so the accepted row is reached only if the intake goes on after a failed insert.
  const auto resources = [](std::string_view kind, std::string_view scope, std::string_view items,
                            std::string_view item) {
    std::string out = "{\"" + std::string(kind) + "\":[";
    for (std::string_view service : {"poison", "ok"}) {
      if (service == "ok") out += ",";
      out += R"({"resource":{"attributes":[{"key":"service.name","value":{"stringValue":")" + std::string(service) +
             R"("}}]},")" + std::string(scope) + R"(":[{")" + std::string(items) + "\":[" + std::string(item) + "]}]}";
    }
    return out + "]}";
  };
  struct Case {
    std::string path, body, line, row;
  } cases[] = {
      {"/v1/traces", resources("resourceSpans", "scopeSpans", "spans", R"({"name":"s","startTimeUnixNano":"7000000"})"),
       "OTLP insert: ", R"(ok||otlp.span|{"span_name":"s"}|7)"},
      {"/v1/metrics",
       resources("resourceMetrics", "scopeMetrics", "metrics",
                 R"({"name":"m","gauge":{"dataPoints":[{"asDouble":1.5,"timeUnixNano":"8000000"}]}})"),
       "OTLP metric insert: ", R"(ok||otlp.metric|{"metric_name":"m","metric_type":"scalar","value":1.5}|8)"},
      {"/v1/logs", resources("resourceLogs", "scopeLogs", "logRecords", R"({"severityNumber":13,"timeUnixNano":"9000000"})"),
       "OTLP log insert: ", R"(ok||otlp.log|{"body":null,"severity":"WARN"}|9)"},
  };
  StreamFrames frames;
  auto ws = open_stream(frames);
  ASSERT_TRUE(ws);
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    auto r = post(c.path, c.body, "application/json");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.body, "{}") << c.path;
    // The signal's own prefix is followed directly by the store's "insert event" message, so the
    // two are searched for as one string.
    EXPECT_NE(log.find(c.line + "insert event"), std::string::npos) << c.path << "\n" << log;
    expected.push_back(c.row);
  }
  EXPECT_EQ(rows(), expected);
  auto sent = frames.wait(3);
  // Each request puts its "poison" item first, so a frame sent for a refused row would turn up
  // among these and fail the check on the source.
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& frame : sent) EXPECT_NE(frame.find(R"("source_app":"ok")"), std::string::npos) << frame;
}

}  // namespace
}  // namespace pellmoor::server
