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

// What one connection may take of a server. Every read runs under a time
// limit, so a client that stops sending is closed instead of held for ever.
struct ServerLimits {
  std::chrono::milliseconds handshake{10'000};       // the TLS handshake
  std::chrono::milliseconds request_header{10'000};  // the first request's header, from the connection's start
  // Between requests of a kept-alive connection; an HTTP/2 connection is
  // closed when it completes no request and no reply for this long.
  std::chrono::milliseconds idle{60'000};
  std::chrono::milliseconds transfer{60'000};  // one HTTP/1.1 request body, one reply
  // A WebSocket peer that sends nothing (pongs included) is pinged halfway
  // through and closed at the end.
  std::chrono::milliseconds websocket_idle{60'000};
  // Open connections; a new one beyond it is closed at once.
  std::size_t max_connections = 2048;
  std::size_t websocket_message_max = 64 * 1024;
  std::uint32_t http2_max_streams = 100;
  // Body bytes an HTTP/2 connection holds for requests still arriving.
  std::size_t http2_buffered_max = 8 * 1024 * 1024;
};

struct ListenerOptions {
  std::string address = "0.0.0.0";  // IPv4
  std::uint16_t port = 0;            // 0: any free port
  std::string label;                 // names the server in log lines
  std::string log_target;            // the core::log target
  std::string log_prefix;            // begins every log line, e.g. "[pellmoor] "
  ServerLimits limits;
  // New connections fill an I/O thread a few at a time before the next one
  // gets any (Runtime::Impl::place), instead of taking the threads in turn:
  // for a server whose routes never block, whose few clients then never wait
  // for another thread to wake. A route that blocks holds up the others on
  // its thread, so it is off unless asked for.
  bool fill_threads = false;
  // How often one kind of repeated failure is written to the log.
  std::chrono::milliseconds log_interval{60'000};
};

class Listener {
 public:
  // Without a TLS context (null `tls`) it serves plain HTTP/1.1 with
  // WebSocket upgrade instead, for local stand-ins of outside servers.
  // Binds and starts accepting on the runtime. Logs "{prefix}{label} listening
  // on https://{address}" (info) or "{prefix}{label} bind {address}: {error}"
  // (error, and returned). When descriptors run out, accepting pauses with a
  // growing back-off and one warning per episode; other accept failures and
  // refused connections are logged at warn, failed handshakes and closings
  // for a time limit at debug, each kind at most once per `log_interval`
  // with the count of those held back. The listener runs until stop() or
  // the runtime's end, whether or not the handle is kept.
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
