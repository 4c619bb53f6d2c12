/*
 * Runs a complete server inside the test process, from construction to destruction of one object.
 * The constructor fills two route sets, each with its own body cap, joins them into one router and
 * serves it over TLS on a free port with a fixed token. Plain handlers answer directly, while the
 * offloaded ones and the MCP tools are given the worker pool. The members depend on each other, so
 * their order of declaration matters: the identity is made in the temporary directory, and the
 * listener comes last.
 */
#pragma once
// A small companion server made of the layer alone, on real TLS: a guarded
// API set under one cap with the MCP endpoint, an upload set under a larger
// one, and GET /health.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "core/base/files.hpp"
#include "core/companion/answers.hpp"
#include "core/companion/mcp_endpoint.hpp"
#include "core/companion/serve.hpp"
#include "core/companion/testing/running_server.hpp"
#include "core/companion/workers.hpp"
#include "core/net/tests/server_harness.hpp"
#include "core/testing/temp_env.hpp"
#include "core/tls/server_context.hpp"

namespace core::companion::testing {

using core::json::Json;
using core::net::Request;
using core::net::Response;

// Small caps keep the tests quick; the upload's is above the transport's
// default limit, which it must lift on both protocols.
inline constexpr std::size_t kCap = 256 * 1024;
// One MiB above the transport's limit, so an upload of this size passes only if the route's cap
// really replaces that limit.
inline constexpr std::size_t kUploadCap = core::net::kBodyLimit + 1024 * 1024;
inline const std::string kToken = "0123456789abcdef0123456789abcdef";

// One tool that hands its arguments back and one that can fail, so both outcomes of a call can be
// tested.
inline std::vector<McpTool> tiny_tools() {
  return {
      {"echo", "Answers its arguments.", Json{{"type", "object"}, {"properties", {{"text", {{"type", "string"}}}}}},
       [](const Json& args) -> Result<Json> { return args; }},
      {"shout", "Answers its text in capitals.", Json{{"type", "object"}, {"required", {"text"}}},
       [](const Json& args) -> Result<Json> {
         // Tested before the value is read, and reported as a failed Result rather than an
         // exception.
         if (!args.contains("text") || !args["text"].is_string()) return fail("text is required");
         std::string t = args["text"];
         // The cast to unsigned char is needed because std::toupper is undefined for negative
         // values, which bytes above 127 are where char is signed.
         for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return Json(t);
       }},
  };
}

class TinyServer {
 public:
  // Either the server is listening when this returns or it throws: a constructor has no Result to
  // hand back.
  TinyServer() : identity_(make_identity(dir_.path())), runtime_(2), workers_(2) {
    core::net::RouteSet api;
    api.route("GET", "/health", [](Request&) { return Response::json(200, R"({"documents":0})"); });
    api.route("GET", "/api/thing", [](Request&) { return Response::json(200, R"({"thing":1})"); });
    api.route("POST", "/api/echo", [](Request& r) { return Response::json(200, Json{{"bytes", r.body.size()}}.dump()); });
    // Plain text on purpose: the layer turns it into {"error": ...}, which the Serve tests check.
    api.route("GET", "/api/refuse", [](Request&) { return Response::text(422, "no such scope: \"x\""); });
    api.route("GET", "/api/throws", [](Request&) -> Response { throw std::runtime_error("boom"); });
    api.route("GET", "/api/empty", [](Request&) { return Response::empty(200); });
    // The handler keeps a reference to workers_, so the pool has to outlive the routes' use.
    api.route_async("GET", "/api/offloaded", offload(workers_, [](Request&) {
                      return Response::json(200, R"({"worker":true})");
                    }));
    api.route_async("GET", "/api/offloaded-throws",
                    offload(workers_, [](Request&) -> Response { throw std::runtime_error("boom"); }));
    add_mcp_routes(api, workers_, {"tiny", "1.2.3", "Use echo."}, tiny_tools());
    api.layer(body_cap(kCap));
    core::net::RouteSet upload;
    upload.route("POST", "/api/upload", [](Request& r) { return Response::json(200, Json{{"bytes", r.body.size()}}.dump()); });
    // Set on this set alone before the join, so the two caps stay apart within one router.
    upload.layer(body_cap(kUploadCap));
    core::net::Router router;
    router.join(std::move(api)).join(std::move(upload));

    auto tls = core::tls::server_context(identity_.cert_pem, *core::files::read_file(identity_.key_file));
    if (!tls) throw std::runtime_error(tls.error().chain());
    ServerStart start{free_port(), *tls, kToken};
    auto listener = serve(runtime_, start, std::move(router), "tiny-server");
    if (!listener) throw std::runtime_error(listener.error().chain());
    listener_.emplace(std::move(*listener));
  }
  // The listener goes first and the runtime stops next, both before workers_ is destroyed; the
  // pool then finishes what is still queued.
  ~TinyServer() {
    listener_.reset();
    runtime_.stop();
  }
  std::uint16_t port() const { return listener_->port(); }
  const ServerIdentity& identity() const { return identity_; }

 private:
  // Declared first and so destroyed last, after everything that was made from its files.
  core::testing::TempDir dir_;
  ServerIdentity identity_;
  core::net::Runtime runtime_;
  Workers workers_;
  // Optional because a listener exists only once serve() has succeeded; port() relies on the
  // constructor having filled it.
  std::optional<core::net::Listener> listener_;
};

}  // namespace core::companion::testing
