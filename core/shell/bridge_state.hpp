#pragma once
// What the UI bridge's routes share (bridge sources only).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/log.hpp"
#include "core/net/byte_stream.hpp"
#include "core/net/http.hpp"
#include "core/net/router.hpp"
#include "core/net/runtime.hpp"
#include "core/net/websocket.hpp"
#include "core/shell/bridge.hpp"
#include "core/shell/command_gate.hpp"

namespace core::shell::bridge {

struct State {
  State(std::vector<Asset> a, const Dispatcher& d, BridgeOptions o)
      : assets(std::move(a)), dispatcher(d), options(o), gate(o.hold_commands) {}

  // The bound port; 0 until the listener is up, which no Host header matches.
  std::atomic<std::uint16_t> port{0};
  const std::vector<Asset> assets;
  const Dispatcher& dispatcher;
  const BridgeOptions options;
  CommandGate gate;
  const core::log::Logger log{"bridge"};
  // Kept alive by replies still on their way, so their connection's socket
  // never outlives its I/O context.
  std::shared_ptr<net::Runtime> runtime;

  // The window whose token the request's bearer header carries.
  std::optional<std::string> window_for_bearer(const net::HeaderMap& headers) const;
  // The window whose token this is.
  std::optional<std::string> window_for_token(std::string_view token) const;
  // The label's token, made on first use; none when no random token could be made.
  std::optional<std::string> token_for(std::string_view label);

  void subscribe(std::string window, std::shared_ptr<net::WebSocket> socket);
  void unsubscribe(const net::WebSocket* socket);
  // The open event sockets, of one window or (none) of all.
  std::vector<std::shared_ptr<net::WebSocket>> subscribers(std::optional<std::string_view> window) const;
  // The open event sockets of every window but these.
  std::vector<std::shared_ptr<net::WebSocket>> subscribers_outside(const std::vector<std::string>& windows) const;

  // The windows' bytes streams (GET /bytes), each with its window.
  void add_stream(std::string window, std::shared_ptr<net::ByteStream> stream);
  void remove_stream(const net::ByteStream* stream);
  struct WindowStream {
    std::string window;
    std::shared_ptr<net::ByteStream> stream;
  };
  std::vector<WindowStream> streams() const;

  // Forgets every event socket and bytes stream and takes no more, for the
  // server's end: what was open, for the server to close.
  struct Open {
    std::vector<std::shared_ptr<net::WebSocket>> sockets;
    std::vector<std::shared_ptr<net::ByteStream>> streams;
  };
  Open take_all();

 private:
  struct Subscriber {
    std::string window;
    std::shared_ptr<net::WebSocket> socket;
  };
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> tokens_;  // label → token
  std::vector<Subscriber> subscribers_;
  std::vector<WindowStream> streams_;
  bool closed_ = false;
};

// `{"error":"<text>"}` with the status.
net::Response error_reply(int status, std::string_view text);

// Refuses a foreign Host or Origin header before anything else runs.
net::Layer origin_guard(std::shared_ptr<const State> state);
// Serves GET and HEAD of every path but the command and event routes.
net::Layer asset_layer(std::shared_ptr<const State> state);
// Refuses a command without a window's token, before its body is read.
net::Layer ipc_token_guard(std::shared_ptr<const State> state);
// Sets the body limit that the named command was registered with.
net::Layer ipc_body_limit(std::shared_ptr<const State> state);
// POST /ipc/{command}, behind ipc_token_guard and ipc_body_limit
net::Handler ipc_handler(std::shared_ptr<State> state);
// GET /events
net::WebSocketHandler events_handler(std::shared_ptr<State> state);
// GET /bytes, behind ipc_token_guard
net::Handler stream_handler(std::shared_ptr<State> state);

}  // namespace core::shell::bridge
