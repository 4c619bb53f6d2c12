/*
 * Gives route handlers their common steps: storing and announcing an event, building a JSON reply,
 * and preparing an outgoing request. record_event turns the store's callback into a blocking call.
 */
#include "hub/server/route_support.hpp"

#include <future>

namespace pellmoor::server::routes {

core::Result<std::int64_t> record_event(const AppState& state, HookEvent event) {
  std::promise<core::Result<std::int64_t>> recorded;
  HookEvent stored = event;
  // The callback borrows this frame's locals, which live on because get() below waits for
  // set_value. Calling this on the store's writer would make it wait for itself.
  state.db->insert(std::move(event), [&](core::Result<std::int64_t> id) {
    if (id) {
      stored.id = *id;
      state.broadcast(WsMessage{std::move(stored)});
    }
    recorded.set_value(std::move(id));
  });
  return recorded.get_future().get();
}

core::net::Response ok_json(const core::json::Json& body) {
  return core::net::Response::json(200, core::json::compact(body));
}

std::string path_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // "/" is 0x2F and becomes "%2F"; the unsigned byte keeps both table indexes within 0 to 15.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

core::net::HttpRequest outgoing(std::string method, std::string url, std::chrono::milliseconds limit) {
  core::net::HttpRequest req;
  req.method = std::move(method);
  req.url = std::move(url);
  req.timeout = limit;
  return req;
}

}  // namespace pellmoor::server::routes
