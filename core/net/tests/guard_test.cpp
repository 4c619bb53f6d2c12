// The token guard and the automatic replies it stands in front of, over both
// protocols, with outside clients.

#include <gtest/gtest.h>

#include "core/net/layers.hpp"
#include "server_harness.hpp"

namespace core::net {
namespace {

using testing::Call;
using testing::Protocol;

// Shaped like the events API: a guarded set, a public set, CORS outside both.
Router guarded_router() {
  RouteSet guarded;
  guarded.route("GET", "/events/recent", [](Request&) { return Response::text(200, "recent"); });
  guarded.route("POST", "/events", [](Request&) { return Response::text(200, "stored"); });
  guarded.layer(bearer_guard("tok3n"));
  RouteSet open;
  open.route("GET", "/health", [](Request&) { return Response::text(200, "ok"); });
  Router router;
  router.join(std::move(guarded)).join(std::move(open)).layer(cors_permissive());
  return router;
}

struct Case {
  const char* what;
  Call call;
  int status;
  const char* body;
};

const std::string kGood = "Authorization: Bearer tok3n";

const std::vector<Case> kCases = {
    {"correct token", {"GET", "/events/recent", {kGood}}, 200, "recent"},
    // A trailing blank cannot be sent: HTTP/1.1 drops it from the value and
    // HTTP/2 forbids it; the layer's own tests cover it.
    {"second blank", {"GET", "/events/recent", {"Authorization: Bearer  tok3n"}}, 401, ""},
    {"lower-case scheme", {"GET", "/events/recent", {"Authorization: bearer tok3n"}}, 401, ""},
    {"token upper-cased", {"GET", "/events/recent", {"Authorization: Bearer TOK3N"}}, 401, ""},
    {"token only in a second header",
     {"GET", "/events/recent", {"Authorization: Bearer stale", kGood}}, 401, ""},
    {"no header", {"GET", "/events/recent", {}}, 401, ""},
    {"non-ASCII byte", {"GET", "/events/recent", {kGood + "\xE9"}}, 401, ""},
    {"unknown path without token", {"GET", "/nowhere", {}}, 401, ""},
    {"unknown path with token", {"GET", "/nowhere", {kGood}}, 404, ""},
    {"wrong method without token", {"PUT", "/events", {}}, 401, ""},
    {"wrong method with token", {"PUT", "/events", {kGood}}, 405, ""},
    {"public route without token", {"GET", "/health", {}}, 200, "ok"},
    {"wrong method on a public path", {"POST", "/health", {}}, 405, ""},
    {"preflight without token",
     {"OPTIONS", "/events/recent", {"Origin: https://example.test", "Access-Control-Request-Method: POST"}}, 200, ""},
    {"OPTIONS on an unknown path", {"OPTIONS", "/nowhere", {}}, 200, ""},
};

class GuardOverProtocol : public ::testing::TestWithParam<Protocol> {};

TEST_P(GuardOverProtocol, AnswersEachAuthorizationVariant) {
  testing::TestServer server(guarded_router());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto reply = testing::call(GetParam(), server.port(), c.call);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
  }
}

INSTANTIATE_TEST_SUITE_P(Both, GuardOverProtocol, ::testing::Values(Protocol::http1, Protocol::http2),
                         [](const auto& info) { return info.param == Protocol::http1 ? "http1" : "http2"; });

}  // namespace
}  // namespace core::net
