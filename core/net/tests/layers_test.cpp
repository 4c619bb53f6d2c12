// The token check byte by byte, the rejection hook and the CORS headers, in
// process (the transports cannot carry every header value these need).

#include <gtest/gtest.h>

#include <future>

#include "core/net/layers.hpp"

namespace core::net {
namespace {

TEST(BearerMatches, ComparesTheFirstHeaderExactly) {
  struct Case {
    const char* what;
    std::string token;
    // Order matters here: when the header is repeated the check reads just the first value, so a
    // correct second one cannot rescue a wrong first one.
    std::vector<std::string> values;  // Authorization headers in order
    bool matches;
  };
  const std::vector<Case> cases = {
      {"exact", "tok3n", {"Bearer tok3n"}, true},
      {"trailing blank", "tok3n", {"Bearer tok3n "}, false},
      {"leading blank", "tok3n", {" Bearer tok3n"}, false},
      {"prefix of the token", "tok3n", {"Bearer tok3"}, false},
      {"token with more after it", "tok3n", {"Bearer tok3nX"}, false},
      {"no header", "tok3n", {}, false},
      {"first header decides", "tok3n", {"Bearer tok3n", "Bearer other"}, true},
      {"a tab is allowed", "a\tb", {"Bearer a\tb"}, true},
      {"equal bytes outside visible ASCII", "caf\xC3\xA9", {"Bearer caf\xC3\xA9"}, false},
      {"control byte", std::string("a\x01", 2), {std::string("Bearer a\x01", 9)}, false},
      {"empty token needs the blank", "", {"Bearer"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeaderMap headers;
    // An unrelated header goes in first, so the check has to find its header by name and not by
    // position.
    headers.add("Content-Type", "text/plain");
    for (const auto& v : c.values) headers.add("authorization", v);
    EXPECT_EQ(bearer_matches(headers, c.token), c.matches);
  }
}

// Runs one layer in front of a stub handler and blocks until a response comes back. A layer that
// never answers leaves the final get waiting, and one that answers twice makes set_value throw.
// The promise is captured by reference, which holds because this function does not return before
// the answer is there.
Response through(const Layer& layer, Request req, int* inner_calls = nullptr) {
  std::promise<Response> promise;
  Handler inner = [inner_calls](Request, Responder r) {
    if (inner_calls) ++*inner_calls;
    r(Response::text(200, "inner"));
  };
  layer(std::move(req), Responder([&](Response r) { promise.set_value(std::move(r)); }), inner);
  return promise.get_future().get();
}

TEST(BearerGuard, RejectsWithAnEmpty401AndTellsTheHook) {
  std::vector<std::string> rejected;
  Layer guard = bearer_guard("tok3n", [&](const Request& r) { rejected.push_back(r.path); });
  int inner_calls = 0;
  Request bad;
  bad.path = "/bad";
  bad.headers.add("Authorization", "Bearer nope");
  Response r = through(guard, bad, &inner_calls);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(inner_calls, 0);

  Request good;
  good.path = "/good";
  good.headers.add("Authorization", "Bearer tok3n");
  EXPECT_EQ(through(guard, good, &inner_calls).body, "inner");
  // The counter is shared by both requests, so 1 means that the good one got through and the bad
  // one did not.
  EXPECT_EQ(inner_calls, 1);
  // One entry shows that the hook ran once for the rejected request and stayed quiet for the
  // accepted one.
  EXPECT_EQ(rejected, std::vector<std::string>{"/bad"});
}

TEST(CorsPermissive, AnswersPreflightsAndMarksOtherResponses) {
  Layer cors = cors_permissive();
  int inner_calls = 0;
  // Only the method is set: the layer answers any OPTIONS request itself, without asking for an
  // Origin or Access-Control-Request-Method header.
  Request preflight;
  preflight.method = "OPTIONS";
  Response p = through(cors, preflight, &inner_calls);
  EXPECT_EQ(p.status, 200);
  EXPECT_EQ(p.body, "");
  EXPECT_EQ(inner_calls, 0);
  EXPECT_EQ(*p.headers.first("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(*p.headers.first("Access-Control-Allow-Methods"), "*");
  EXPECT_EQ(*p.headers.first("Access-Control-Allow-Headers"), "*");

  Request get;
  get.method = "GET";
  Response g = through(cors, get, &inner_calls);
  EXPECT_EQ(g.body, "inner");
  // Looked up in lower case on purpose, as header names compare without regard to case.
  EXPECT_EQ(*g.headers.first("access-control-allow-origin"), "*");
}

}  // namespace
}  // namespace core::net
