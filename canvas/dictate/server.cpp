#include "canvas/dictate/server.hpp"

#include "canvas/dictate/dictate_log.hpp"

namespace tessaly::dictate {

std::optional<core::net::Listener> start(core::net::Runtime& runtime, const std::filesystem::path& data_dir,
                                         std::shared_ptr<core::shell::EventEmitter> events,
                                         std::shared_ptr<const hub::HubState> hub, const EndpointOptions& options) {
  auto tls = TlsConfig::load_or_create(data_dir, options.lan);
  if (!tls) {
    dictate_log().error("[tessaly] TLS init failed: {}", tls.error().message());
    return std::nullopt;
  }
  // Without it a sender finds no token: the endpoint still serves those that have one.
  (void)tls->write_client_config(data_dir, options.lan);
  auto server_tls = tls->server_tls_config();
  if (!server_tls) {
    dictate_log().error("[tessaly] TLS server config failed: {}", server_tls.error().message());
    return std::nullopt;
  }
  auto router = build_router({.events = std::move(events), .hub = std::move(hub), .token = tls->token});
  dictate_log().info("[tessaly] Dictate server on https://{}:{}", options.address, options.port);
  // The listener's own lines stay quiet unless BELMORIX_LOG asks for them.
  auto listener = core::net::Listener::start(
      runtime, {.address = options.address, .port = options.port, .label = "dictate", .log_target = "tessaly/dictate"},
      *server_tls, router);
  if (!listener) {
    dictate_log().error("[tessaly] dictate server error: {}", listener.error().root_message());
    return std::nullopt;
  }
  return std::move(*listener);
}

}  // namespace tessaly::dictate
