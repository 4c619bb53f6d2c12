// On HTTP/2 a route's own body limit holds as on HTTP/1.1: a route that
// takes more than the default gets its whole body, even past the bytes a
// connection holds for bodies still arriving, and no byte past its limit.

#include <gtest/gtest.h>

#include "server_harness.hpp"

namespace core::net {
namespace {

using testing::Call;
using testing::Protocol;

constexpr std::size_t kRouteLimit = kBodyLimit + 512 * 1024;

Response size_of(Request& r) {
  if (r.body_too_large) return Response::text(413, "too large");
  return Response::text(200, std::to_string(r.body.size()));
}

TEST(Http2BodyLimit, FollowsTheRoutesLimit) {
  RouteSet large;
  large.route("POST", "/large", size_of).layer([](Request req, Responder respond, const Handler& next) {
    req.body_limit = kRouteLimit;
    next(std::move(req), respond);
  });
  RouteSet plain;
  plain.route("POST", "/plain", size_of);
  Router router;
  router.join(std::move(large)).join(std::move(plain));
  ListenerOptions options;
  options.log_target = "nettest";
  options.limits.http2_buffered_max = 1 << 20;  // below the route's limit
  testing::TestServer server(std::move(router), options);

  const struct {
    const char* what;
    Call call;
    int status;
    std::string body;
  } cases[] = {
      {"at the route's limit", {.method = "POST", .path = "/large", .body_size = kRouteLimit}, 200,
       std::to_string(kRouteLimit)},
      {"at the route's limit, no length", {.method = "POST", .path = "/large", .body_size = kRouteLimit, .unsized = true},
       200, std::to_string(kRouteLimit)},
      {"declared past the route's limit", {.method = "POST", .path = "/large", .body_size = kRouteLimit + 1}, 413,
       "too large"},
      {"the default limit on another route", {.method = "POST", .path = "/plain", .body_size = kBodyLimit + 1}, 413,
       "too large"},
  };
  for (const auto& c : cases) {
    auto reply = testing::call(Protocol::http2, server.port(), c.call);
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_EQ(reply.body, c.body) << c.what;
  }
}

}  // namespace
}  // namespace core::net
