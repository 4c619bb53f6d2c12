/*
 * Brings up a small HTTPS server with a single route that reports the application as alive. The
 * start runs as a chain: the certificate and token are loaded or made, both are published in the
 * client configuration, the certificate and key become a TLS context, and the listener takes that
 * context with the router. A broken link ends the chain with a logged line and no listener, except
 * for the publishing step, which only warns.
 */
#include "vault/health_server/health_server.hpp"

#include <algorithm>
#include <memory>

#include "core/base/clock.hpp"
#include "core/base/json.hpp"
#include "core/tls/server_context.hpp"
#include "vault/mcp/log_line.hpp"

namespace lockmere::health_server {
namespace {

void say(const std::string& text) { mcp::log_line("[lockmere/health] " + text); }

}  // namespace

core::net::Response health_handler(std::int64_t now_ms) {
  // An ordered object, so the keys go out as written here. A clock before 1970 is reported as 0: a
  // now_ms of -5 gives timestamp 0.
  const core::json::OrderedJson body = {{"app", "Lockmere"},
                                        {"status", "ok"},
                                        {"suite", "Belmorix"},
                                        {"timestamp", std::max<std::int64_t>(now_ms, 0)},
                                        {"vendor", "Tindleworks"}};
  return core::net::Response::json(200, core::json::compact(body));
}

std::optional<core::net::Listener> start(core::net::Runtime& runtime, const HealthOptions& options) {
  auto material = load_or_create_cert(options.tls_dir, options.lan);
  if (!material) {
    say("TLS init failed: " + material.error().chain());
    return std::nullopt;
  }
  auto token = load_or_create_token(options.tls_dir);
  if (!token) {
    say("Token init failed: " + token.error().chain());
    return std::nullopt;
  }
  // A failure here does not stop the start, because nothing below reads the file back.
  if (auto written = write_client_config(options.tls_dir, material->cert_pem, *token, options.lan); !written)
    say("Warning: could not write client_config.json: " + written.error().chain());
  auto tls = core::tls::server_context(material->cert_pem, material->key_pem);
  if (!tls) {
    say("TLS server config failed: " + tls.error().chain());
    return std::nullopt;
  }
  core::net::RouteSet routes;
  routes.route("GET", "/health", [](core::net::Request&) { return health_handler(core::unix_ms_now()); });
  auto router = std::make_shared<core::net::Router>();
  router->join(std::move(routes));
  // The listener's own lines go to a target of their own, quiet unless
  // BELMORIX_LOG asks for them; the vault's lines are the ones below.
  auto listener = core::net::Listener::start(
      runtime, {.address = options.address, .port = options.port, .label = "health", .log_target = "lockmere/health"},
      *tls, router);
  // Built from the requested port for the bind error, when there is no listener to ask.
  const std::string address = options.address + ":" + std::to_string(options.port);
  if (!listener) {
    say("bind " + address + ": " + listener.error().root_message());
    return std::nullopt;
  }
  // Asks the listener for its port, since a requested port of 0 is settled only by the bind.
  say("Listening on https://" + options.address + ":" + std::to_string(listener->port()));
  return std::move(*listener);
}

}  // namespace lockmere::health_server
