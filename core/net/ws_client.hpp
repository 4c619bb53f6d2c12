#pragma once
// A WebSocket client over TLS (wss:// URLs only), for text messages (binary
// ones are skipped), offering no ALPN protocol. The
// connection runs on a thread of its own; the handlers run there, one at a
// time, and must not block for long.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/error.hpp"
#include "core/net/client_message.hpp"
#include "core/net/client_trust.hpp"

namespace core::net {

struct WsRequest {
  std::string url;  // wss://host[:port]/path[?query]
  Headers headers;  // added to the opening handshake, e.g. Authorization
  Trust trust;
  std::chrono::milliseconds timeout{10'000};  // connection and both handshakes
  // Once open: a ping after half of it without traffic, and the connection
  // ends with an error when nothing at all arrived for this long.
  std::optional<std::chrono::milliseconds> idle_timeout;
  // The most one message may hold; a longer one ends the connection at once
  // (no closing handshake with such a peer) and on_close gets reply_over_cap().
  std::size_t max_message_bytes = kDefaultReplyCap;
};

struct WsHandlers {
  std::function<void(std::string message)> on_message;
  // The connection ended without close() being called: success when the
  // server closed it properly, else why it broke. Runs at most once.
  std::function<void(const Status& end)> on_close;
};

struct WsConnectError {
  Error error;
  // The HTTP status when the server answered the opening handshake with
  // something other than an upgrade (401 for a refused token).
  std::optional<int> status;
};

class WsClient;
using WsConnectResult = std::expected<std::unique_ptr<WsClient>, WsConnectError>;

class WsClient {
 public:
  // Connects, blocking the caller until the opening handshake is done, has
  // failed or has timed out.
  static WsConnectResult connect(WsRequest request, WsHandlers handlers);
  // The same, off the caller's thread; `done` runs on a client thread.
  static void connect_async(WsRequest request, WsHandlers handlers, std::function<void(WsConnectResult)> done);

  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  // Queues a text message; messages go out in the order given. Fails once
  // the connection has ended or close() was called.
  Status send(std::string text);

  // Sends what is queued, then closes properly (waiting a short while for
  // the server's answer). No handler runs after close() returns, unless it
  // is called from a handler.
  void close();

  struct Impl;

 private:
  explicit WsClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace core::net
