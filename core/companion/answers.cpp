/*
 * Wraps a server's routes both on the way in and on the way out. A request passes the token guard
 * and the size cap before the next handler sees it, and its response is rewritten to JSON as it
 * leaves. The 413 made here is a bare status, so it gains its JSON text only when the JSON layer
 * sits outside the cap.
 */
#include "core/companion/answers.hpp"

#include <charconv>
#include <string_view>

#include "core/base/json.hpp"
#include "core/net/layers.hpp"
#include "core/net/request_reading.hpp"

namespace core::companion {
namespace {

std::string default_text(int status) {
  switch (status) {
    case 400: return "bad request";
    case 401: return "unauthorized";
    case 403: return "forbidden";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "request body too large";
    case 415: return "unsupported media type";
    case 422: return "unprocessable entity";
    case 500: return "internal error";
    case 501: return "not implemented";
    case 503: return "service unavailable";
    default: return "HTTP " + std::to_string(status);
  }
}

bool declares_json(const core::net::Response& r) {
  const std::string* type = r.headers.first("content-type");
  return type != nullptr && core::net::is_json_content_type(*type);
}

core::net::Response as_json(core::net::Response r) {
  // Tested before the empty-body branches below, which would otherwise turn this 202 into {}.
  if (r.status == 202 && r.body.empty()) return r;
  // Handlers that say JSON give JSON; checking again would parse every
  // document twice.
  if (!r.body.empty() && declares_json(r)) return r;
  // An MCP reply as an event stream holds JSON-RPC messages on its "data:" lines.
  if (const std::string* type = r.headers.first("content-type"); type != nullptr && type->starts_with("text/event-stream"))
    return r;
  // The error text is the body if there is one, else the default for the status: an empty 404
  // becomes {"error":"not found"}.
  if (r.status >= 400) {
    std::string text = r.body.empty() ? default_text(r.status) : std::move(r.body);
    r.body = core::json::compact(core::json::Json{{"error", std::move(text)}});
  } else if (r.body.empty()) {
    r.body = "{}";
  } else {
    // The body is wrapped as a string, not parsed: the text 12 goes out as "12", quotes included.
    r.body = core::json::compact(core::json::Json(std::move(r.body)));
  }
  r.headers.set("content-type", "application/json");
  return r;
}

core::net::Response too_large() { return core::net::Response::empty(413); }

}  // namespace

core::net::Layer json_answers() {
  return [](core::net::Request req, core::net::Responder respond, const core::net::Handler& next) {
    next(std::move(req), respond.then(as_json));
  };
}

core::net::Layer bearer_except_health(std::string token) {
  return [guard = core::net::bearer_guard(std::move(token))](core::net::Request req, core::net::Responder respond,
                                                             const core::net::Handler& next) {
    // The path must match exactly, and a POST to /health still needs the token.
    if ((req.method == "GET" || req.method == "HEAD") && req.path == "/health") return next(std::move(req), respond);
    guard(std::move(req), std::move(respond), next);
  };
}

core::net::Layer body_cap(std::size_t max_bytes) {
  return [max_bytes](core::net::Request req, core::net::Responder respond, const core::net::Handler& next) {
    // Set before the body is read, since the check after the reading goes by it.
    req.body_limit = max_bytes;
    if (const std::string* length = req.headers.first("content-length")) {
      std::uint64_t n = 0;
      auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
      // Only a length that parses to its last character is judged: with a cap of 100, 101 is
      // refused and 100 passes. Others, such as 12x or a number beyond 64 bits, are left to the
      // check on the body below.
      if (ec == std::errc() && end == length->data() + length->size() && n > max_bytes) return respond(too_large());
    }
    // Read here rather than in the route, so that no handler can forget the
    // check; the transport stops reading at the cap.
    core::net::with_body(std::move(req), [respond, next](core::net::Request whole) {
      if (whole.body_too_large || whole.body.size() > whole.body_limit) return respond(too_large());
      next(std::move(whole), respond);
    });
  };
}

}  // namespace core::companion
