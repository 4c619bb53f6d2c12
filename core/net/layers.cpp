/*
 * Builds layers, each a function that either answers a request itself or passes it on to the next
 * handler. The CORS layer also changes the reply on its way back, by handing on a wrapped
 * responder; the guard leaves replies alone and decides from the request headers before the next
 * handler runs.
 */
#include "core/net/layers.hpp"

#include "core/crypto/compare.hpp"

namespace core::net {

Layer cors_permissive() {
  return [](Request req, Responder respond, const Handler& next) {
    if (req.method == "OPTIONS") {
      Response r = Response::empty(200);
      r.headers.add("access-control-allow-origin", "*");
      r.headers.add("access-control-allow-methods", "*");
      r.headers.add("access-control-allow-headers", "*");
      r.headers.add("vary", "origin, access-control-request-method, access-control-request-headers");
      return respond(std::move(r));
    }
    next(std::move(req), respond.then([](Response r) {
      r.headers.set("access-control-allow-origin", "*");
      r.headers.set("access-control-expose-headers", "*");
      return r;
    }));
  };
}

bool bearer_matches(const HeaderMap& headers, std::string_view token) {
  const std::string* value = headers.first("authorization");
  if (value == nullptr) return false;
  for (unsigned char c : *value)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  std::string expected = "Bearer ";
  expected += token;
  // The scheme is compared too, so "bearer x" does not match "Bearer x".
  return crypto::equal_secret(*value, expected);
}

Layer bearer_guard(std::string token, std::function<void(const Request&)> on_reject) {
  return [token = std::move(token), on_reject = std::move(on_reject)](Request req, Responder respond,
                                                                      const Handler& next) {
    if (bearer_matches(req.headers, token)) return next(std::move(req), respond);
    // The request has not been moved on this path, so the callback sees it whole.
    if (on_reject) on_reject(req);
    respond(Response::empty(401));
  };
}

}  // namespace core::net
