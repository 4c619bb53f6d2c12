#include "core/shell/bridge_state.hpp"

#include <string>

namespace core::shell::bridge {

namespace {

// "127.0.0.1:<port>" or "localhost:<port>", the host name in any case.
bool own_authority(std::string_view authority, std::uint16_t port) {
  if (port == 0) return false;
  const std::string suffix = ":" + std::to_string(port);
  if (!authority.ends_with(suffix)) return false;
  std::string_view host = authority.substr(0, authority.size() - suffix.size());
  return host == "127.0.0.1" || net::iequals(host, "localhost");
}

bool own_origin(std::string_view origin, std::uint16_t port) {
  constexpr std::string_view scheme = "http://";
  return origin.size() > scheme.size() && net::iequals(origin.substr(0, scheme.size()), scheme) &&
         own_authority(origin.substr(scheme.size()), port);
}

// Exactly one field of that name: a second Host could be read differently by
// whatever sits between the page and the bridge.
const std::string* only(const net::HeaderMap& headers, std::string_view name) {
  const std::string* found = nullptr;
  for (const auto& f : headers) {
    if (!net::iequals(f.name, name)) continue;
    if (found) return nullptr;
    found = &f.value;
  }
  return found;
}

}  // namespace

net::Layer origin_guard(std::shared_ptr<const State> state) {
  return [state](net::Request req, net::Responder respond, const net::Handler& next) {
    const std::uint16_t port = state->port.load();
    const std::string* host = only(req.headers, "host");
    if (!host || !own_authority(*host, port)) return respond(error_reply(403, "foreign host"));
    if (req.headers.has("origin")) {
      const std::string* origin = only(req.headers, "origin");
      if (!origin || !own_origin(*origin, port)) return respond(error_reply(403, "foreign origin"));
    }
    next(std::move(req), std::move(respond));
  };
}

}  // namespace core::shell::bridge
