#include <boost/asio/steady_timer.hpp>

#include <atomic>

#include "core/base/json.hpp"
#include "core/net/runtime_impl.hpp"
#include "core/shell/bridge_state.hpp"

namespace core::shell::bridge {

namespace {

constexpr std::uint16_t kBadToken = 4401;

// The token of the socket's first message, `{"token":"<token>"}`.
std::optional<std::string> token_of(std::string_view message, bool binary) {
  if (binary) return std::nullopt;
  auto value = json::try_parse(message);
  if (!value || !value->is_object()) return std::nullopt;
  return json::string_member(*value, "token");
}

}  // namespace

net::WebSocketHandler events_handler(std::shared_ptr<State> state) {
  return [state](const net::Request&, std::shared_ptr<net::WebSocket> socket) {
    // The first message or the time limit, whichever comes first, decides.
    auto decided = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<net::WebSocket> weak = socket;

    // The timer belongs to the message callback, so it goes (and is
    // cancelled) when the session ends.
    auto timer = std::make_shared<boost::asio::steady_timer>(state->runtime->impl().next(),
                                                             state->options.first_message_timeout);
    timer->async_wait([decided, weak](boost::system::error_code ec) {
      if (ec || decided->exchange(true)) return;
      if (auto s = weak.lock()) s->close(kBadToken);
    });

    // The callbacks are the session's own, so they name it by pointer; the
    // session drops them when it ends.
    net::WebSocket* raw = socket.get();
    socket->on_message([state, decided, weak, timer, raw](std::string_view data, bool binary) {
      if (decided->exchange(true)) return;  // later messages are ignored
      timer->cancel();
      auto token = token_of(data, binary);
      auto window = token ? state->window_for_token(*token) : std::nullopt;
      if (!window) return raw->close(kBadToken);
      auto self = weak.lock();
      if (!self) return;
      // Ready goes out before any event: both are queued in this order.
      raw->send_text(R"({"ready":true})");
      state->subscribe(*window, std::move(self));
    });
    socket->on_close([state, raw] { state->unsubscribe(raw); });
  };
}

}  // namespace core::shell::bridge
