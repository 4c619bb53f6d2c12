#pragma once
// The vault's proof of life: GET /health over HTTPS on 127.0.0.1:5004, on the
// vault's own certificate, for the hub's health poller. Every failure is a
// line on standard error beginning "[lockmere/health] "; a step that fails
// before the server listens leaves the vault running without it.

#include <cstdint>
#include <optional>
#include <string>

#include "core/net/http.hpp"
#include "core/net/listener.hpp"
#include "core/net/runtime.hpp"
#include "vault/health_server/identity.hpp"

namespace lockmere::health_server {

struct HealthOptions {
  fs::path tls_dir = health_server::tls_dir();
  std::string address = "127.0.0.1";
  std::uint16_t port = kHealthPort;  // 0 in tests: any free port
  LanLookup lan = default_lan_lookup();
};

// Identity, client_config.json, TLS context, then the listener; none when a
// step before listening failed.
std::optional<core::net::Listener> start(core::net::Runtime& runtime, const HealthOptions& options = {});

// The reply to GET /health at `now_ms` (Unix milliseconds).
core::net::Response health_handler(std::int64_t now_ms);

}  // namespace lockmere::health_server
