#pragma once
// A TLS listener: accepts connections, runs each TLS handshake in the
// connection's own task under a time limit, and serves HTTP/2 (recognised by
// its connection preface) or HTTP/1.1 with WebSocket upgrade on the same port.

#include <openssl/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/base/error.hpp"
#include "core/net/router.hpp"
#include "core/net/runtime.hpp"

namespace core::net {

struct ListenerOptions {
  std::string address = "0.0.0.0";  // IPv4
  std::uint16_t port = 0;            // 0: any free port
  std::string label;                 // names the server in log lines
  std::string log_target;            // the core::log target
  std::string log_prefix;            // begins every log line, e.g. "[pellmoor] "
  std::chrono::milliseconds handshake_timeout{10'000};
};

class Listener {
 public:
  // Without a TLS context (null `tls`) it serves plain HTTP/1.1 with
  // WebSocket upgrade instead, for local stand-ins of outside servers.
  // Binds and starts accepting on the runtime. Logs "{prefix}{label} listening
  // on https://{address}" (info) or "{prefix}{label} bind {address}: {error}"
  // (error, and returned). Accept failures are logged at warn and retried at
  // once; failed handshakes are logged at debug. The listener runs until
  // stop() or the runtime's end, whether or not the handle is kept.
  static Result<Listener> start(Runtime& runtime, ListenerOptions options, std::shared_ptr<SSL_CTX> tls,
                                std::shared_ptr<const Router> router);

  std::uint16_t port() const { return port_; }
  // Stops accepting; open connections go on.
  void stop();

  struct Impl;

 private:
  Listener(std::shared_ptr<Impl> impl, std::uint16_t port) : impl_(std::move(impl)), port_(port) {}
  std::shared_ptr<Impl> impl_;
  std::uint16_t port_;
};

}  // namespace core::net
