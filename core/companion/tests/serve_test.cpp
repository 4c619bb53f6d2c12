// The layer's outer answers over real TLS, on HTTP/1.1 (curl) and HTTP/2
// (Python's h2): the guard with no, a wrong and the right token, /health
// open, every refusal one JSON value, body caps by length and while a body
// without one arrives, and a notification's 202 left empty.

#include <gtest/gtest.h>

#include "core/companion/tests/tiny_server.hpp"
#include "core/testing/private_network.hpp"

namespace core::companion::testing {
namespace {

using core::net::testing::Call;
using core::net::testing::Protocol;

// Built from kToken, which the header defines earlier in this translation unit and so is
// initialized first.
const std::string kBearer = "Authorization: Bearer " + kToken;

// One request and the whole answer expected for it, `what` naming the row when a check fails.
struct Case {
  const char* what;
  Call call;
  int status;
  Json body;  // null: an empty body
};

// GoogleTest makes a new fixture for each parameter, so HTTP/1.1 and HTTP/2 each get a server of
// their own.
class Serve : public ::testing::TestWithParam<Protocol> {
 protected:
  TinyServer server;
};

// All rows go to the same server one after another, so a handler that throws or a body cut off at
// its cap must leave it able to answer the next row.
TEST_P(Serve, AnswersEveryRequestWithOneJsonValue) {
  // The guard comes before the route lookup: /nope is 401 without a token and 404 with one. Only
  // GET on /health is open, as its POST row shows. The caps are inclusive: kCap is 262144 bytes,
  // so that many pass and 262145 are refused with 413, whether or not the length was announced.
  const Case cases[] = {
      {"health without a token", {.path = "/health"}, 200, {{"documents", 0}}},
      {"no token", {.path = "/api/thing"}, 401, {{"error", "unauthorized"}}},
      {"a wrong token", {.path = "/api/thing", .headers = {"Authorization: Bearer nope"}}, 401, {{"error", "unauthorized"}}},
      {"the scheme alone", {.path = "/api/thing", .headers = {"Authorization: Bearer"}}, 401, {{"error", "unauthorized"}}},
      {"the right token", {.path = "/api/thing", .headers = {kBearer}}, 200, {{"thing", 1}}},
      {"POST to /health still needs it", {.method = "POST", .path = "/health"}, 401, {{"error", "unauthorized"}}},
      {"an unknown path", {.path = "/nope", .headers = {kBearer}}, 404, {{"error", "not found"}}},
      {"an unknown path without a token", {.path = "/nope"}, 401, {{"error", "unauthorized"}}},
      {"a method the path lacks", {.method = "DELETE", .path = "/api/thing", .headers = {kBearer}}, 405,
       {{"error", "method not allowed"}}},
      {"a handler's text refusal", {.path = "/api/refuse", .headers = {kBearer}}, 422,
       {{"error", "no such scope: \"x\""}}},
      {"a handler that throws", {.path = "/api/throws", .headers = {kBearer}}, 500, {{"error", "internal error"}}},
      {"an empty 200", {.path = "/api/empty", .headers = {kBearer}}, 200, Json::object()},
      {"work on a worker thread", {.path = "/api/offloaded", .headers = {kBearer}}, 200, {{"worker", true}}},
      {"work on a worker thread that throws", {.path = "/api/offloaded-throws", .headers = {kBearer}}, 500,
       {{"error", "internal error"}}},
      {"a body at the cap", {.method = "POST", .path = "/api/echo", .headers = {kBearer}, .body_size = kCap}, 200,
       {{"bytes", kCap}}},
      {"a body over the cap", {.method = "POST", .path = "/api/echo", .headers = {kBearer}, .body_size = kCap + 1},
       413, {{"error", "request body too large"}}},
      {"a body over the cap without a length",
       {.method = "POST", .path = "/api/echo", .headers = {kBearer}, .body_size = kCap + 1, .unsized = true}, 413,
       {{"error", "request body too large"}}},
      {"an upload over its cap",
       {.method = "POST", .path = "/api/upload", .headers = {kBearer}, .body_size = kUploadCap + 1}, 413,
       {{"error", "request body too large"}}},
      {"an upload over its cap without a length",
       {.method = "POST", .path = "/api/upload", .headers = {kBearer}, .body_size = kUploadCap + 1, .unsized = true},
       413, {{"error", "request body too large"}}},
      {"an MCP notification",
       {.method = "POST", .path = "/mcp/", .headers = {kBearer, "Content-Type: application/json"},
        .body = R"({"jsonrpc":"2.0","method":"notifications/initialized"})"},
       202, nullptr},
      {"GET on the MCP endpoint", {.path = "/mcp/", .headers = {kBearer}}, 405, {{"error", "method not allowed"}}},
  };
  for (const auto& c : cases) {
    auto reply = core::net::testing::call(GetParam(), server.port(), c.call);
    EXPECT_EQ(reply.status, c.status) << c.what;
    // Null stands for no bytes at all, as with the notification's 202; the empty 200 is different,
    // since its handler sends nothing and the client still gets {}.
    if (c.body.is_null()) {
      EXPECT_EQ(reply.body, "") << c.what;
    } else {
      // A body that doesn't parse is replaced by a JSON string holding its text. That never equals
      // an expected object, so the check fails and prints what really came.
      EXPECT_EQ(core::json::try_parse(reply.body).value_or(Json("not JSON: " + reply.body)), c.body) << c.what;
      EXPECT_EQ(reply.headers["content-type"], "application/json") << c.what;
    }
  }
}

// The lambda names the instances, giving Protocols/Serve.AnswersEveryRequestWithOneJsonValue/Http1
// and /Http2 instead of the bare indexes 0 and 1.
INSTANTIATE_TEST_SUITE_P(Protocols, Serve, ::testing::Values(Protocol::http1, Protocol::http2),
                         [](const auto& info) { return info.param == Protocol::http1 ? "Http1" : "Http2"; });

// The upload cap is above what the transport takes by default; on HTTP/2
// too (core/net's own tests take that further).
TEST(ServeUpload, TakesAnUploadUpToItsCap) {
  TinyServer server;
  // Exactly the cap, the largest body that must pass; the table above sends one byte more and
  // expects 413.
  const Call upload{.method = "POST", .path = "/api/upload", .headers = {kBearer}, .body_size = kUploadCap};
  // The same upload without an announced length, so the cap has to be counted while the body
  // arrives.
  Call unsized = upload;
  unsized.unsized = true;
  // Three pairs, not four: the upload without a length is sent on HTTP/1.1 only.
  for (const auto& [protocol, call] : {std::pair{Protocol::http1, upload}, std::pair{Protocol::http1, unsized},
                                       std::pair{Protocol::http2, upload}}) {
    auto reply = core::net::testing::call(protocol, server.port(), call);
    EXPECT_EQ(reply.status, 200) << name(protocol) << reply.body;
    // The handler reports the size it received, so equality shows that the whole body reached it.
    // An unparsable answer becomes null, which can't equal the object.
    EXPECT_EQ(core::json::try_parse(reply.body).value_or(Json()), (Json{{"bytes", kUploadCap}})) << name(protocol);
  }
}

}  // namespace
}  // namespace core::companion::testing
