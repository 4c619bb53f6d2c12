// Typed reading of bodies, queries and path parameters, and the rejections.

#include <gtest/gtest.h>

#include "core/net/request_reading.hpp"

namespace core::net {
namespace {

using core::json::field;
using core::json::Json;
using core::json::RecordSchema;

// Runs the JSON body, query string and path parameter readers on requests built by hand, and
// checks both what they read and how they refuse. The two records carry their own schemas; a
// reader fills one from the request or returns an error reply, and outcome() folds either result
// into a status and a text. That lets one table hold good and bad input side by side. No server or
// router takes part, so each test sets the request members itself.
struct TaskPatch {
  std::string status;
  std::optional<std::uint64_t> port;
  Json payload;

  static const RecordSchema<TaskPatch>& schema() {
    // Built on the first call and shared by the later ones. The port is stored in 64 bits but read
    // as a std::uint16_t, so 70000 is refused although the member could hold it. A missing payload
    // becomes JSON null.
    static const RecordSchema<TaskPatch> s{"TaskPatch",
                                           {field("status", &TaskPatch::status),
                                            field<std::uint16_t>("port", &TaskPatch::port),
                                            field("payload", &TaskPatch::payload).or_default(nullptr)}};
    return s;
  }
  std::string summary() const {
    return status + "|" + (port ? std::to_string(*port) : "-") + "|" + core::json::compact(payload);
  }
};

struct Listing {
  std::string owner;
  std::optional<std::int64_t> limit;
  std::optional<bool> all;

  static const RecordSchema<Listing>& schema() {
    // Only owner must be present: the optional members stay empty when their keys are missing,
    // with no or_default needed.
    static const RecordSchema<Listing> s{
        "Listing", {field("owner", &Listing::owner), field("limit", &Listing::limit), field("all", &Listing::all)}};
    return s;
  }
  std::string summary() const {
    return owner + "|" + (limit ? std::to_string(*limit) : "-") + "|" + (all ? (*all ? "true" : "false") : "-");
  }
};

struct Outcome {
  int status;
  std::string text;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) { return os << o.status << " \"" << o.text << "\""; }

// The 200 is this function's own mark for a successful read. Refusals must also be plain text in
// UTF-8, checked here so that the tables need not repeat it; an ASSERT would not compile in a
// function that returns a value.
template <class T>
Outcome outcome(const Read<T>& r) {
  if (!r) {
    const std::string* type = r.error().headers.first("content-type");
    EXPECT_TRUE(type != nullptr && *type == "text/plain; charset=utf-8");
    return {r.error().status, r.error().body};
  }
  if constexpr (std::is_same_v<T, Json>) {
    return {200, core::json::compact(*r)};
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return {200, std::to_string(*r)};
  } else {
    return {200, r->summary()};
  }
}

Request body_request(std::optional<std::string> content_type, std::string body) {
  Request req;
  req.method = "POST";
  if (content_type) req.headers.add("Content-Type", *content_type);
  req.body = std::move(body);
  return req;
}

const std::string kJson = "application/json";
const std::string kUnfit = "Failed to deserialize the JSON body into the target type: ";
const std::string kSyntax = "Failed to parse the request body as JSON: ";
const std::string kWrongType = "Expected request with `Content-Type: application/json`";

// The text {"status":"big"} has 16 characters, so kBodyLimit - 16 blanks bring the body to exactly
// the limit; another case goes one byte past it and gets 413.
TEST(RequestReading, ReadsBodiesIntoRecordsOrRejects) {
  // A whole-limit body that is still valid JSON: a string padded with blanks.
  std::string at_limit = R"({"status":"big"})" + std::string(kBodyLimit - 16, ' ');
  struct Case {
    const char* what;
    std::optional<std::string> type;
    std::string body;
    Outcome expected;
  };
  // For a value that does not fit, the column is that of its last character, counted from 1: the 1
  // in {"status":1} is the 11th, and 70000 ends at 26. Input that stops early reports its length,
  // hence column 0 for the empty body. Broken JSON gives 400, sound JSON of the wrong shape 422.
  const std::vector<Case> cases = {
      {"minimal record", kJson, R"({"status":"done"})", {200, "done|-|null"}},
      {"unknown keys skipped", kJson, R"({"x":[1,{"y":2}],"status":"a","port":443})", {200, "a|443|null"}},
      {"null optional is absent", kJson, R"({"status":"a","port":null,"payload":{"k":1}})", {200, "a|-|{\"k\":1}"}},
      {"charset parameter", "application/json; charset=utf-8", R"({"status":"a"})", {200, "a|-|null"}},
      {"+json subtype", "application/vnd.example+json", R"({"status":"a"})", {200, "a|-|null"}},
      {"media type case", "Application/JSON", R"({"status":"a"})", {200, "a|-|null"}},
      {"positional array", kJson, R"(["a",8,true])", {200, "a|8|true"}},
      {"body of exactly the limit", kJson, at_limit, {200, "big|-|null"}},
      {"text/plain", "text/plain", R"({"status":"a"})", {415, kWrongType}},
      {"json as a parameter only", "text/plain; x=application/json", R"({"status":"a"})", {415, kWrongType}},
      {"no content type", std::nullopt, R"({"status":"a"})", {415, kWrongType}},
      {"one byte past the limit", kJson, std::string(kBodyLimit + 1, ' '),
       {413, "Failed to buffer the request body: length limit exceeded"}},
      {"trailing characters", kJson, R"({"status":"a"} x)", {400, kSyntax + "trailing characters at line 1 column 16"}},
      {"truncated", kJson, R"({"status":)", {400, kSyntax + "EOF while parsing a value at line 1 column 10"}},
      {"empty body", kJson, "", {400, kSyntax + "EOF while parsing a value at line 1 column 0"}},
      {"duplicate key", kJson, R"({"status":"a","status":"b"})",
       {422, kUnfit + "duplicate field `status` at line 1 column 26"}},
      {"missing key", kJson, R"({"port":1})", {422, kUnfit + "missing field `status` at line 1 column 10"}},
      {"wrong type", kJson, R"({"status":1})",
       {422, kUnfit + "status: invalid type: integer `1`, expected a string at line 1 column 11"}},
      {"null for required text", kJson, R"({"status":null})",
       {422, kUnfit + "status: invalid type: null, expected a string at line 1 column 14"}},
      {"out of 16-bit range", kJson, R"({"status":"a","port":70000})",
       {422, kUnfit + "port: invalid value: integer `70000`, expected u16 at line 1 column 26"}},
      {"short array", kJson, R"(["a"])", {422, kUnfit + "invalid length 1, expected struct TaskPatch with 3 elements at line 1 column 5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcome(read_json<TaskPatch>(body_request(c.type, c.body))), c.expected);
  }
}

TEST(RequestReading, BodyCutShortByTheServerIs413EvenWhenSmall) {
  Request req = body_request(kJson, R"({"status":"a"})");
  // Set by hand in place of a receiving server. The 14-byte body is complete and valid, so the 413
  // can come only from this flag.
  req.body_too_large = true;
  EXPECT_EQ(outcome(read_json<TaskPatch>(req)).status, 413);
  // The content type is checked first.
  req.headers.set("content-type", "text/plain");
  // Relies on set() in lower case replacing the header that body_request() added as Content-Type.
  EXPECT_EQ(outcome(read_json<TaskPatch>(req)).status, 415);
}

TEST(RequestReading, ReadsAnyJsonValue) {
  EXPECT_EQ(outcome(read_json_value(body_request(kJson, " 5 "))), (Outcome{200, "5"}));
  EXPECT_EQ(outcome(read_json_value(body_request(kJson, R"({"a":[true]})"))), (Outcome{200, R"({"a":[true]})"}));
  EXPECT_EQ(outcome(read_json_value(body_request(kJson, "{"))).status, 400);
  EXPECT_EQ(outcome(read_json_value(body_request("text/plain", "5"))).status, 415);
}

TEST(RequestReading, ReadsQueriesAsFormData) {
  const std::string bad = "Failed to deserialize query string: ";
  struct Case {
    std::string query;
    Outcome expected;
  };
  // In a+b%21%2b the plus becomes a blank, but the decoded %2b stays a plus. An empty owner counts
  // as present, whereas an empty limit is an error, not an absent value. The unknown x and the
  // empty pair in && are skipped. A missing or repeated field gives 400 here, not the 422 of a
  // body.
  const std::vector<Case> cases = {
      {"owner=a", {200, "a|-|-"}},
      {"owner=a+b%21%2b&limit=-5&all=false", {200, "a b!+|-5|false"}},
      {"owner=&x=1&&all=true", {200, "|-|true"}},
      {"owner=a&limit=1&limit=2", {400, bad + "duplicate field `limit`"}},
      {"owner=a&all=1", {400, bad + "provided string was not `true` or `false`"}},
      {"owner=a&limit=", {400, bad + "cannot parse integer from empty string"}},
      {"owner=a&limit=1x", {400, bad + "invalid digit found in string"}},
      {"limit=1", {400, bad + "missing field `owner`"}},
      {"", {400, bad + "missing field `owner`"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Request req;
    req.query = c.query;
    EXPECT_EQ(outcome(read_query<Listing>(req)), c.expected);
  }
}

TEST(RequestReading, ConvertsPathParameters) {
  struct Case {
    std::string value;
    Outcome expected;
  };
  // The last value is one above the largest std::int64_t. Overflow is worded like a stray letter,
  // and 12a is refused whole rather than read as 12.
  const std::vector<Case> cases = {
      {"42", {200, "42"}},
      {"-7", {200, "-7"}},
      {"abc", {400, "Invalid URL: Cannot parse `abc` to a `i64`"}},
      {"12a", {400, "Invalid URL: Cannot parse `12a` to a `i64`"}},
      {"9223372036854775808", {400, "Invalid URL: Cannot parse `9223372036854775808` to a `i64`"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Request req;
    req.params = {{"id", c.value}};
    EXPECT_EQ(outcome(path_i64(req, "id")), c.expected);
  }
}

}  // namespace
}  // namespace core::net
