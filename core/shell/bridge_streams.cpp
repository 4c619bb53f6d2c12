/*
 * Opens a window's long-lived byte stream: the reply carries headers and a callback that enters
 * the stream in the shared state, and the stream's close takes it out again.
 */
#include "core/net/byte_stream.hpp"
#include "core/shell/bridge_state.hpp"

namespace core::shell::bridge {

net::Handler stream_handler(std::shared_ptr<State> state) {
  return [state](net::Request req, net::Responder respond) {
    // The token guard let the request through, so the bearer names a window.
    auto window = state->window_for_bearer(req.headers);
    if (!window) return respond(error_reply(401, "missing or unknown bridge token"));
    net::Response r = net::Response::empty(200);
    r.headers.add("Content-Type", "application/octet-stream");
    r.headers.add("Cache-Control", "no-store");
    r.stream = [state, window = std::move(*window)](std::shared_ptr<net::ByteStream> stream) {
      // Only compared as an address later; capturing the shared pointer would let the stream's own
      // callback keep it alive.
      const net::ByteStream* raw = stream.get();
      stream->on_close([state, raw] { state->remove_stream(raw); });
      state->add_stream(window, std::move(stream));
    };
    respond(std::move(r));
  };
}

}  // namespace core::shell::bridge
