#include "core/shell/bridge.hpp"

#include <optional>
#include <utility>

#include "core/base/base64.hpp"
#include "core/base/big_endian.hpp"
#include "core/net/listener.hpp"
#include "core/shell/bridge_state.hpp"

namespace core::shell {

struct BridgeServer::Impl {
  std::shared_ptr<bridge::State> state;
  std::shared_ptr<net::Runtime> runtime;
  bool own_runtime = false;
  std::optional<net::Listener> listener;

  ~Impl() {
    if (listener) listener->stop();
    auto open = state->take_all();
    for (auto& socket : open.sockets) socket->close();
    for (auto& stream : open.streams) stream->close();
    if (own_runtime) runtime->stop();
    // The I/O context still holds the router, and with it the state: letting
    // go of the runtime here breaks that cycle once the last reply is gone.
    state->runtime.reset();
  }
};

namespace {

std::shared_ptr<const net::Router> make_router(const std::shared_ptr<bridge::State>& state,
                                               std::vector<net::RouteSet> routes) {
  net::RouteSet commands;
  commands.route_async("POST", "/ipc/{command}", bridge::ipc_handler(state))
      .layer(bridge::ipc_body_limit(state))
      .layer(bridge::ipc_token_guard(state));
  net::RouteSet streams;
  streams.route_async("GET", "/bytes", bridge::stream_handler(state)).layer(bridge::ipc_token_guard(state));
  // The event socket carries its token in its first message.
  net::RouteSet events;
  events.websocket("/events", bridge::events_handler(state));
  auto router = std::make_shared<net::Router>();
  router->join(std::move(commands)).join(std::move(streams)).join(std::move(events));
  for (auto& own : routes) router->join(std::move(own.layer(bridge::ipc_token_guard(state))));
  router->layer(bridge::asset_layer(state));
  router->layer(bridge::origin_guard(state));  // outermost
  return router;
}

}  // namespace

Result<std::unique_ptr<BridgeServer>> BridgeServer::start(const AppConfig& app, const Dispatcher& dispatcher,
                                                          BridgeOptions options) {
  auto impl = std::make_unique<Impl>();
  // The state keeps the options but not the runtime (see ~Impl) nor the routes.
  std::shared_ptr<net::Runtime> given = std::exchange(options.runtime, nullptr);
  std::vector<net::RouteSet> routes = std::exchange(options.routes, {});
  impl->state = std::make_shared<bridge::State>(app.assets, dispatcher, options);
  impl->own_runtime = !given;
  impl->runtime = given ? std::move(given)
                        : std::make_shared<net::Runtime>(options.io_threads == 0 ? 1 : options.io_threads);
  impl->state->runtime = impl->runtime;
  net::ListenerOptions listen;
  listen.address = "127.0.0.1";
  listen.port = 0;
  listen.label = "UI bridge";
  listen.log_target = "bridge";
  auto listener = net::Listener::start(*impl->runtime, listen, nullptr, make_router(impl->state, std::move(routes)));
  if (!listener) return fail("UI bridge", std::move(listener.error()));
  impl->state->port = listener->port();
  impl->listener = std::move(*listener);
  return std::unique_ptr<BridgeServer>(new BridgeServer(std::move(impl)));
}

BridgeServer::BridgeServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

BridgeServer::~BridgeServer() = default;

std::uint16_t BridgeServer::port() const { return impl_->state->port.load(); }

void BridgeServer::open_commands() { impl_->state->gate.open(); }

bool BridgeServer::close_commands(const std::string& why, std::chrono::milliseconds budget) {
  return impl_->state->gate.close(why, budget);
}

std::string BridgeServer::add_window(std::string_view label, std::string_view page) {
  auto token = impl_->state->token_for(label);
  if (!token) return {};
  if (page.starts_with('/')) page.remove_prefix(1);
  return "http://127.0.0.1:" + std::to_string(port()) + "/" + std::string(page) + "#token=" + *token;
}

namespace {

void send(const std::vector<std::shared_ptr<net::WebSocket>>& sockets, std::string_view event,
          const json::OrderedJson& payload) {
  if (sockets.empty()) return;
  const std::string text = json::compact(json::OrderedJson{{"event", event}, {"payload", payload}});
  for (const auto& s : sockets) s->send_text(text);
}

}  // namespace

void BridgeServer::emit(std::string_view event, const json::OrderedJson& payload) {
  send(impl_->state->subscribers(std::nullopt), event, payload);
}

void BridgeServer::emit_to(std::string_view window, std::string_view event, const json::OrderedJson& payload) {
  send(impl_->state->subscribers(window), event, payload);
}

namespace {

// One bytes event as its window's bytes stream carries it: the name's length
// (two bytes), the name, the bytes' length (four bytes, both big-endian),
// the bytes. None for a name or bytes too long to be told so.
std::optional<std::string> bytes_frame(std::string_view event, std::string_view bytes) {
  if (event.size() > 0xffff || bytes.size() > 0xffffffffu) return std::nullopt;
  std::string frame;
  frame.reserve(6 + event.size() + bytes.size());
  append_big_endian(frame, event.size(), 2);
  frame += event;
  append_big_endian(frame, bytes.size(), 4);
  frame += bytes;
  return frame;
}

}  // namespace

void BridgeServer::emit_bytes(std::string_view event, std::string_view bytes) {
  std::vector<std::string> streamed;
  if (auto frame = bytes_frame(event, bytes)) {
    for (const auto& s : impl_->state->streams()) {
      s.stream->send(*frame);
      streamed.push_back(s.window);
    }
  }
  // The Base64 text only for sockets that take it.
  if (auto sockets = impl_->state->subscribers_outside(streamed); !sockets.empty())
    send(sockets, event, base64::encode(bytes));
}

}  // namespace core::shell
