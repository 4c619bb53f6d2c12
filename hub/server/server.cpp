#include "hub/server/server.hpp"
#include "hub/server/hub_log.hpp"

#include "core/base/log.hpp"
#include "core/net/listener.hpp"
#include "hub/server/app_state.hpp"
#include "hub/server/audit.hpp"
#include "hub/server/otlp_routes.hpp"
#include "hub/server/retention.hpp"
#include "hub/server/routes.hpp"

namespace pellmoor::server {
namespace {

// Clients of /stream only listen: anything longer than a control message
// from them is refused.
constexpr std::size_t kStreamMessageMax = 4096;

std::uint16_t listen(core::net::Runtime& runtime, const std::string& address, std::uint16_t port, std::string label,
            std::shared_ptr<SSL_CTX> tls, std::shared_ptr<const core::net::Router> router, bool fill_threads) {
  core::net::ListenerOptions options;
  options.limits.websocket_message_max = kStreamMessageMax;
  options.fill_threads = fill_threads;
  options.address = address;
  options.port = port;
  options.label = std::move(label);
  options.log_target = "pellmoor";
  options.log_prefix = "[pellmoor] ";
  // A bind failure is logged by the listener; the other servers go on.
  auto listener = core::net::Listener::start(runtime, std::move(options), std::move(tls), std::move(router));
  return listener ? listener->port() : 0;
}

}  // namespace

ServerPorts start(core::net::Runtime& runtime, const std::filesystem::path& data_dir, const TlsConfig& tls,
                  const ServerPorts& ports, std::chrono::milliseconds outgoing_timeout) {
  ServerPorts bound{ports.address, 0, 0, 0};
  const auto host = read_advertised_host(data_dir);
  if (auto w = tls.write_client_config(data_dir, host); !w)
    hub_log().warn("[pellmoor] Could not write client_config.json: {}", w.error().message());
  if (auto w = tls.write_audit_client_config(data_dir, host); !w)
    hub_log().warn("[pellmoor] Could not write audit_client_config.json: {}", w.error().message());

  auto server_tls = tls.server_tls_config();
  if (!server_tls) {
    hub_log().error("[pellmoor] TLS server config failed: {}", server_tls.error().message());
    return bound;
  }
  auto db = EventStore::open(data_dir);
  if (!db) {
    hub_log().error("[pellmoor] DB init failed: {}", db.error().message());
    return bound;
  }
  std::shared_ptr<AuditStore> audit;
  if (auto opened = AuditStore::open(data_dir, tls.audit_token)) {
    audit = std::move(*opened);
    hub_log().info("[pellmoor] Audit store ready (encrypted, append-only)");
  } else {
    hub_log().error("[pellmoor] Audit store init failed: {}", opened.error().message());
  }

  runtime.at_stop([store = std::weak_ptr(*db)] {
    if (auto events = store.lock()) events->close();
  });
  start_retention(runtime, data_dir, [store = std::weak_ptr(*db)] {
    if (auto events = store.lock()) events->deleted_elsewhere();
  });
  const AppState state = AppState::create(tls, std::move(*db), std::move(audit), runtime.threads(), outgoing_timeout);
  // An agent's events and telemetry, and the console's stream, share a thread
  // (no route of theirs blocks it for long: the store's writes wait only for
  // the writer, outgoing calls are asynchronous); the audit channel's few
  // clients, mostly idle, take the threads in turn and leave those places.
  bound.api = listen(runtime, ports.address, ports.api, "Events API", *server_tls, routes::build_router(state), true);
  bound.otlp =
      listen(runtime, ports.address, ports.otlp, "OTLP intake", *server_tls, otlp::build_router(state), true);
  bound.audit = listen(runtime, ports.address, ports.audit, "Audit", *server_tls, audit::build_router(state), false);
  return bound;
}

}  // namespace pellmoor::server
