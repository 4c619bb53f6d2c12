// The audit channel end to end over HTTPS: its guard that records refusals,
// records in, the decrypted trail out, and its answers without a store.

#include <optional>
#include <regex>

#include "core/sqlite/database.hpp"
#include "core/testing/command.hpp"
#include "hub/server/audit.hpp"
#include "hub_fixture.hpp"

namespace pellmoor::server {
namespace {

using core::json::Json;

// What a program printed on standard output, or nothing when it did not exit with 0.
std::optional<std::string> output_of(const std::vector<std::string>& argv) {
  auto done = core::testing::run_command(argv);
  if (done.exit_code != 0) return std::nullopt;
  return done.out;
}

// Sends requests to the running hub and checks the effects by reading audit.db directly, so what
// was stored is judged apart from what the hub replies.
class AuditChannel : public testing::HubTest {
 protected:
  // Without an authorization argument the audit token is sent. An empty string still sends an
  // Authorization header with an empty value, so a test that needs no header at all has to build
  // its own request. A failed transfer is reported as a test failure and yields a default
  // response, which lets the caller carry on.
  core::net::HttpResponse audit_call(std::string method, std::string_view path, std::string body = "",
                                     std::optional<std::string> authorization = {}) {
    core::net::HttpRequest req;
    req.method = std::move(method);
    req.url = url(path, ports.audit);
    req.header("Authorization", authorization.value_or("Bearer " + tls.audit_token));
    if (!body.empty()) req.header("Content-Type", "application/json").body = std::move(body);
    auto r = client->send(req);
    EXPECT_TRUE(r) << (r ? "" : r.error().chain());
    return r ? *r : core::net::HttpResponse{};
  }

  // The clear columns of audit.db, oldest first, as "source_app|session_id|event_type|timestamp".
  std::vector<std::string> stored(std::string_view columns = "source_app || '|' || session_id || '|' || event_type") {
    // Opened anew on each call and read-only, so the rows are those committed at that moment and
    // the check cannot alter them. Order is by id, which is the order of insertion and not of
    // timestamp.
    auto db = core::sqlite::Database::open(dir / "audit.db", core::sqlite::OpenMode::read_only);
    auto q = db->query("SELECT " + std::string(columns) + " FROM audit_events ORDER BY id");
    return q->collect([](const core::sqlite::Statement& s) { return s.column_text(0); }).value();
  }

  std::size_t count(std::string_view event_type) {
    auto all = stored("event_type");
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), event_type));
  }
};

// Key b stands before a, so a reply with a first shows that payloads are sorted. Session and
// timestamp are left out to exercise their defaults.
constexpr std::string_view kRecord = R"({"source_app":"Tessaly","event_type":"tui.input","payload":{"b":1,"a":2}})";

TEST_F(AuditChannel, GuardRecordsEveryRefusal) {
  const std::string good = "Bearer " + tls.audit_token;
  // The token is checked before path and method: GET /audit/events gives 401 without it and 405
  // with it, and /nowhere gives 401 and then 404. Health and OPTIONS pass without a token. The
  // scheme has to be exactly "Bearer" and one space, so a lower-case scheme, a doubled space and a
  // bare token are refused.
  struct Case {
    std::string method, path;
    std::optional<std::string> authorization;  // none: no header at all
    int status;
  } cases[] = {
      {"GET", "/health", std::nullopt, 200},
      {"POST", "/health", std::nullopt, 405},
      {"POST", "/audit/events", "Bearer " + tls.token, 401},  // the events API's token
      {"GET", "/audit/recent", std::nullopt, 401},
      {"GET", "/audit/recent", "bearer " + tls.audit_token, 401},
      {"GET", "/audit/recent", "Bearer  " + tls.audit_token, 401},
      {"GET", "/audit/recent", tls.audit_token, 401},
      {"GET", "/audit/events", std::nullopt, 401},
      {"GET", "/audit/events", good, 405},
      {"GET", "/nowhere", std::nullopt, 401},
      {"GET", "/nowhere", good, 404},
      {"OPTIONS", "/audit/recent", std::nullopt, 200},
  };
  // Seven of the cases are 401. The 404 and 405 answers do not count as refusals and leave no
  // record.
  std::size_t refusals = 0;
  for (const auto& c : cases) {
    core::net::HttpRequest req;
    req.method = c.method;
    req.url = url(c.path, ports.audit);
    // Built by hand rather than with audit_call, which cannot leave the header out.
    if (c.authorization) req.header("Authorization", *c.authorization);
    if (c.method == "POST") req.header("Content-Type", "application/json").body = kRecord;
    auto r = client->send(req);
    ASSERT_TRUE(r) << r.error().chain();
    const std::string label = c.method + " " + c.path + " " + c.authorization.value_or("(none)");
    EXPECT_EQ(r->status, c.status) << label;
    if (c.status == 401) ++refusals;
    // Recorded before the reply went out.
    EXPECT_EQ(count("audit.auth_failure"), refusals) << label;
    // The total equals the refusals as well, so the accepted requests in the table have written
    // nothing of their own.
    EXPECT_EQ(stored().size(), refusals) << label;
  }
  // The empty field between the bars is the session id, since a refused request belongs to none.
  EXPECT_EQ(stored().front(), "Pellmoor||audit.auth_failure");
  // This read adds an audit.trail_accessed record of its own, which is why the loop skips other
  // event types.
  auto trail = Json::parse(audit_call("GET", "/audit/recent?limit=1000").body);
  for (const auto& record : trail) {
    if (record.at("event_type") != "audit.auth_failure") continue;
    EXPECT_EQ(record.at("payload"), Json({{"reason", "invalid or missing Bearer token on port 4002"}}));
  }
}

TEST_F(AuditChannel, RecordsGoInAndComeBackNewestFirst) {
  // Taken before the first request, so that the arrival time can be bracketed between two readings
  // of the clock.
  const auto before = core::unix_ms_now();
  auto first = audit_call("POST", "/audit/events", std::string(kRecord));
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, R"({"id":1,"ok":true})");
  EXPECT_EQ(first.header("content-type"), "application/json");
  // A null payload is accepted because the field is present; leaving the field out is an error.
  // The old timestamp 1 sends this record to the end of the trail although it was stored later.
  EXPECT_EQ(audit_call("POST", "/audit/events",
                       R"({"source_app":"Tessaly","session_id":"s1","event_type":"tui.exit","payload":null,)"
                       R"("timestamp":1})")
                .body,
            R"({"id":2,"ok":true})");

  auto recent = audit_call("GET", "/audit/recent");
  EXPECT_EQ(recent.status, 200);
  auto list = Json::parse(recent.body);
  // Two posted records and the record of this very read, which is stored before the rows are
  // fetched.
  ASSERT_EQ(list.size(), 3u);
  // The read itself is recorded first, carrying the limit it used.
  EXPECT_EQ(list[0].at("event_type"), "audit.trail_accessed");
  // With no limit in the query, 300 is used and recorded.
  EXPECT_EQ(list[0].at("payload"), Json({{"limit", 300}}));
  EXPECT_EQ(list[0].at("source_app"), "Pellmoor");
  EXPECT_EQ(list[0].at("session_id"), "");
  // No timestamp: the time of arrival; no session: the empty text; keys sorted.
  const auto stamp = list[1].at("timestamp").get<std::int64_t>();
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, core::unix_ms_now());
  EXPECT_EQ(list[1].dump(), R"({"event_type":"tui.input","id":1,"payload":{"a":2,"b":1},"session_id":"",)"
                            R"("source_app":"Tessaly","timestamp":)" +
                                std::to_string(stamp) + "}");
  // Searched in the raw body rather than the parsed list, so key order and spacing are checked as
  // sent.
  EXPECT_NE(recent.body.find(R"({"event_type":"tui.exit","id":2,"payload":null,"session_id":"s1",)"
                             R"("source_app":"Tessaly","timestamp":1})"),
            std::string::npos)
      << recent.body;
}

TEST_F(AuditChannel, LimitsAreCappedAndRecorded) {
  {
    // Fills the table through a second store on the same file, sparing 305 requests. The
    // timestamps 0 to 304 are far older than the hub's clock, so the records of the reads sort
    // ahead of them.
    auto store = AuditStore::open(dir, tls.audit_token).value();
    for (int i = 0; i < 305; ++i) ASSERT_TRUE(store->append("Tessaly", "", "tui.key", i, i));
  }
  // The order of the cases matters, because each read adds a row before it fetches. The first sees
  // 306 rows and returns 300; the second sees 305 + 2 = 307 and returns them all, while its
  // recorded limit is 20000 cut to 10,000.
  struct Case {
    std::string query;
    std::size_t returned;
    std::int64_t recorded;
  } cases[] = {
      {"", 300, 300},
      {"?limit=20000", 307, 10'000},  // everything stored by then
      {"?limit=2", 2, 2},
      {"?limit=0", 0, 0},
      // A negative limit would read the whole trail: clamped to none.
      {"?limit=-5", 0, 0},
  };
  for (const auto& c : cases) {
    auto r = audit_call("GET", "/audit/recent" + c.query);
    ASSERT_EQ(r.status, 200) << c.query;
    EXPECT_EQ(Json::parse(r.body).size(), c.returned) << c.query;
  }
  // The trail records of those reads, newest first.
  auto trail = Json::parse(audit_call("GET", "/audit/recent?limit=6").body);
  std::vector<Json> limits;
  // Index 0 is the record of this sixth read itself, so the five before it start at 1. The -5 was
  // recorded as the clamped 0.
  for (std::size_t i = 1; i < trail.size(); ++i) limits.push_back(trail[i].at("payload").at("limit"));
  EXPECT_EQ(limits, (std::vector<Json>{0, 0, 2, 10'000, 300}));

  const std::size_t rows_before = stored().size();
  // The query is parsed before the access is recorded, so a limit that is not a number adds no
  // row.
  auto bad = audit_call("GET", "/audit/recent?limit=many");
  EXPECT_EQ(bad.status, 400);
  EXPECT_TRUE(bad.body.starts_with("Failed to deserialize query string: ")) << bad.body;
  EXPECT_EQ(stored().size(), rows_before);
}

TEST_F(AuditChannel, UnreadableBodiesStoreNothing) {
  // The required fields are looked for in a fixed order: the second body lacks both source_app and
  // payload, and the reply names source_app.
  struct Case {
    std::string body, content_type;
    int status;
    std::string reply;
  } cases[] = {
      {R"({"source_app":"a","payload":1})", "application/json", 422,
       "Failed to deserialize the JSON body into the target type: missing field `event_type`"},
      {R"({"event_type":"x"})", "application/json", 422,
       "Failed to deserialize the JSON body into the target type: missing field `source_app`"},
      {R"({"source_app":"a","event_type":"x"})", "application/json", 422,
       "Failed to deserialize the JSON body into the target type: missing field `payload`"},
      {std::string(kRecord), "text/plain", 415, "Expected request with `Content-Type: application/json`"},
      {"{", "application/json", 400, "Failed to parse the request body as JSON: "},
  };
  for (const auto& c : cases) {
    core::net::HttpRequest req;
    req.method = "POST";
    req.url = url("/audit/events", ports.audit);
    // Sets its own Content-Type, since audit_call would label any body as JSON.
    req.bearer(tls.audit_token).header("Content-Type", c.content_type).body = c.body;
    auto r = client->send(req);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.body;
    // Compared as a prefix, because the parser's own detail follows the text in the malformed
    // case.
    EXPECT_TRUE(r->body.starts_with(c.reply)) << r->body;
  }
  EXPECT_TRUE(stored().empty());
}

TEST_F(AuditChannel, StoreFailureAnswers500) {
  {
    auto db = core::sqlite::Database::open(dir / "audit.db", core::sqlite::OpenMode::read_write_create);
    // The trigger goes into the database the hub already has open and aborts just the inserts
    // whose type is 'boom', so one request fails in the store while its input is valid.
    ASSERT_TRUE(db->exec("CREATE TRIGGER refuse BEFORE INSERT ON audit_events WHEN NEW.event_type = 'boom' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  ::testing::internal::CaptureStderr();
  auto r = audit_call("POST", "/audit/events", R"({"source_app":"a","event_type":"boom","payload":1})");
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The client gets a bare status; the reason goes to the hub's standard error, captured here
  // because the hub runs in the test's process.
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "");
  EXPECT_NE(log.find("audit insert: insert audit event"), std::string::npos) << log;
  EXPECT_TRUE(stored().empty());
}

// Debian's python3 with `cryptography` opens what the hub sealed: SHA-256 of
// the audit token as the key, Base64 of nonce, ciphertext and tag.
TEST_F(AuditChannel, PayloadsDecryptWithAnIndependentImplementation) {
  ASSERT_EQ(audit_call("POST", "/audit/events", std::string(kRecord)).status, 200);
  auto sealed = stored("payload_enc");
  ASSERT_EQ(sealed.size(), 1u);
  const char* script = R"(
import base64, hashlib, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
raw = base64.b64decode(sys.argv[2], validate=True)
key = hashlib.sha256(sys.argv[1].encode()).digest()
sys.stdout.write(AESGCM(key).decrypt(raw[:12], raw[12:], None).decode())
)";
  // Decryption raises when the tag does not match, which ends Python with an error and gives
  // nullopt here. The script writes no newline, so the text can be compared exactly.
  auto plain = output_of({"/usr/bin/python3", "-c", script, tls.audit_token, sealed[0]});
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, R"({"a":2,"b":1})");
}

// audit.db is a directory, so the store cannot open and the hub runs without it.
class AuditWithoutStore : public AuditChannel {
 protected:
  void SetUp() override {
    // Has to come before the base SetUp, so that the directory already occupies the name when the
    // hub tries to open its store.
    std::filesystem::create_directories(dir / "audit.db");
    AuditChannel::SetUp();
  }
};

TEST_F(AuditWithoutStore, GuardedRoutesAnswer503) {
  EXPECT_EQ(audit_call("POST", "/audit/events", std::string(kRecord)).status, 503);
  EXPECT_EQ(audit_call("GET", "/audit/recent").status, 503);
  // A wrong token is refused with 401 even though there is no store to record it in, so the guard
  // does not depend on the store.
  EXPECT_EQ(audit_call("GET", "/audit/recent", "", "Bearer " + tls.token).status, 401);
  auto health = audit_call("GET", "/health", "", "");
  EXPECT_EQ(health.status, 200);
  // The whole body has to match; thirteen digits are a Unix time in milliseconds.
  EXPECT_TRUE(std::regex_match(health.body,
                               std::regex(R"(\{"app":"Pellmoor-Audit","status":"ok","timestamp":\d{13}\})")))
      << health.body;
  // Unreadable input is still refused before the store is looked for.
  EXPECT_EQ(audit_call("POST", "/audit/events", "{}").status, 422);
  // The hub has not removed or replaced what stood in the way of its database.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "audit.db"));
}

}  // namespace
}  // namespace pellmoor::server
