/*
 * Finds the route for a request, runs its handler inside the layers and delivers one response.
 * Router::handle puts the router's own layers around dispatch, which chooses a route and puts the
 * layers of its set around the handler; a pending body is read only after those have let the
 * request through. Requests under way hold plain pointers to routes and layers inside the router,
 * so joining sets or adding layers must be finished before the first request, and the router must
 * stay in place until the last one ends.
 */
#include "core/net/router.hpp"

#include <atomic>
#include <optional>
#include <string_view>

#include "core/net/percent.hpp"
#include "core/net/websocket.hpp"

namespace core::net {

// Shared by the copies of one Responder. It is destroyed with the last copy, and that is when an
// unanswered request gets its 500.
struct Responder::Slot {
  explicit Slot(std::function<void(Response)> d) : deliver(std::move(d)) {}
  ~Slot() {
    if (!done.exchange(true)) deliver(Response::empty(500));
  }
  std::function<void(Response)> deliver;
  std::atomic<bool> done{false};
};

Responder::Responder(std::function<void(Response)> deliver) : slot_(std::make_shared<Slot>(std::move(deliver))) {}

void Responder::operator()(Response response) const {
  // exchange returns the old value, so of two threads answering at once just one sees false and
  // delivers.
  if (!slot_->done.exchange(true)) slot_->deliver(std::move(response));
}

Responder Responder::then(std::function<Response(Response)> f) const {
  // The new responder has a slot of its own that holds a copy of this one. If it is dropped
  // unanswered, its 500 passes through f as well.
  return Responder([outer = *this, f = std::move(f)](Response r) { outer(f(std::move(r))); });
}

namespace {

// Always gives at least one segment: "/" gives one empty segment, and "/a/" gives "a" and an empty
// one, so it differs from "/a".
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (true) {
    auto slash = path.find('/');
    out.emplace_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

bool is_param(const std::string& segment) {
  return segment.size() >= 2 && segment.front() == '{' && segment.back() == '}';
}

// The pattern's parameters for these decoded segments, or nothing.
std::optional<std::vector<std::pair<std::string, std::string>>> match(const std::vector<std::string>& pattern,
                                                                      const std::vector<std::string>& segments) {
  if (pattern.size() != segments.size()) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> params;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (is_param(pattern[i])) {
      // A parameter needs text: "/users/" does not match "/users/{id}".
      if (segments[i].empty()) return std::nullopt;
      params.emplace_back(pattern[i].substr(1, pattern[i].size() - 2), segments[i]);
    } else if (pattern[i] != segments[i]) {
      return std::nullopt;
    }
  }
  return params;
}

// Literal segments win over parameters, earliest segment first.
bool more_specific(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // The first position where just one side is a parameter decides: for "/a/b", the pattern
  // "/a/{x}" beats "/{y}/b". A tie gives false, which lets the caller keep the earlier route.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (is_param(a[i]) != is_param(b[i])) return !is_param(a[i]);
  }
  return false;
}

// Catches only what is thrown during the call itself. If the handler had already answered, the 500
// is ignored by the slot.
void call_safely(const Handler& h, Request req, const Responder& respond) {
  try {
    h(std::move(req), respond);
  } catch (...) {
    respond(Response::empty(500));
  }
}

// Layers (innermost first) around a handler. A layer may call its `next`
// later, from another thread, so the chain owns what it runs; the layers
// themselves live in the router, which outlives every request it handles.
struct Chain {
  std::vector<const Layer*> layers;
  Handler inner;
};

// The body may arrive after this returns, so the callback keeps its own copy of the responder and
// a pointer to the handler stored in the router.
void call_route(const Handler* route, Request req, const Responder& respond) {
  with_body(std::move(req), [route, respond](Request whole) { call_safely(*route, std::move(whole), respond); });
}

// n counts the layers still to run, and the highest index is the outermost. With layers [A, B], n
// = 2 calls B, its next calls A with n = 1, and A's next reaches the inner handler with n = 0.
void run(const std::shared_ptr<const Chain>& chain, std::size_t n, Request req, const Responder& respond) {
  if (n == 0) return call_safely(chain->inner, std::move(req), respond);
  // Holds the chain by value, so a copy of next kept by a layer keeps the chain alive. The layer
  // chooses the responder it passes on, which is how it can alter the response.
  Handler next = [chain, n](Request r, Responder res) { run(chain, n - 1, std::move(r), res); };
  try {
    (*chain->layers[n - 1])(std::move(req), respond, next);
  } catch (...) {
    respond(Response::empty(500));
  }
}

void run_layers(std::vector<const Layer*> layers, Handler inner, Request req, const Responder& respond) {
  auto chain = std::make_shared<const Chain>(Chain{std::move(layers), std::move(inner)});
  run(chain, chain->layers.size(), std::move(req), respond);
}

std::vector<const Layer*> pointers(const std::vector<Layer>& layers) {
  std::vector<const Layer*> out;
  for (const auto& l : layers) out.push_back(&l);
  return out;
}

// Compares whole comma-separated items, ignoring case, so "keep-alive, Upgrade" contains
// "upgrade". Only the first header of that name is read.
bool header_has_token(const HeaderMap& headers, std::string_view name, std::string_view token) {
  const std::string* v = headers.first(name);
  if (v == nullptr) return false;
  std::string_view rest = *v;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (iequals(item, token)) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

bool is_websocket_upgrade(const Request& req) {
  const std::string* version = req.headers.first("sec-websocket-version");
  return header_has_token(req.headers, "connection", "upgrade") &&
         header_has_token(req.headers, "upgrade", "websocket") && version != nullptr && *version == "13" &&
         req.headers.has("sec-websocket-key");
}

}  // namespace

void with_body(Request request, std::function<void(Request)> then) {
  // Taking the pending body out leaves the request without one, so a second call, such as the
  // route's after a layer's, goes on at once.
  std::shared_ptr<PendingBody> pending = std::move(request.pending_body);
  if (!pending) return then(std::move(request));
  // Copied first, because the request is moved into the callback within the same call that passes
  // the limit.
  const std::size_t limit = request.body_limit;
  pending->read(limit, [req = std::move(request), then = std::move(then)](std::string body, bool too_large) mutable {
    req.body = std::move(body);
    // An oversized body still reaches the handler; read_body turns this flag into the 413.
    req.body_too_large = too_large;
    then(std::move(req));
  });
}

RouteSet& RouteSet::route(std::string method, std::string pattern, SyncHandler handler) {
  // If h throws, respond is not reached and call_safely answers 500.
  return route_async(std::move(method), std::move(pattern),
                     [h = std::move(handler)](Request req, Responder respond) { respond(h(req)); });
}

RouteSet& RouteSet::route_async(std::string method, std::string pattern, Handler handler) {
  routes_.push_back({std::move(method), split_path(pattern), std::move(handler)});
  return *this;
}

RouteSet& RouteSet::websocket(std::string pattern, WebSocketHandler handler) {
  return route("GET", std::move(pattern), [h = std::move(handler)](Request& req) {
    if (!is_websocket_upgrade(req)) return Response::text(400, "Expected a WebSocket upgrade request");
    Response r = Response::empty(101);
    // Keeps copies of the handler and the request, since this handler's own request is gone once
    // it has returned.
    r.upgrade = [h, req](std::shared_ptr<WebSocket> ws) { h(req, std::move(ws)); };
    return r;
  });
}

RouteSet& RouteSet::layer(Layer l) {
  layers_.push_back(std::move(l));
  return *this;
}

Router& Router::join(RouteSet set) {
  sets_.push_back(std::move(set));
  return *this;
}

Router& Router::layer(Layer l) {
  layers_.push_back(std::move(l));
  return *this;
}

void Router::handle(Request request, Responder respond) const {
  // Matching happens inside the router's layers, so a path or method changed by one of them
  // decides the route.
  Handler inner = [this](Request req, Responder res) { dispatch(std::move(req), std::move(res)); };
  run_layers(pointers(layers_), std::move(inner), std::move(request), respond);
}

void Router::dispatch(Request req, Responder respond) const {
  std::vector<std::string> segments = split_path(req.path);
  // Decoded only after splitting, so "/a%2Fb" stays one segment, "a/b".
  for (auto& s : segments) s = percent_decode(s);

  // The most specific pattern that matches the path, whatever the method.
  const std::vector<std::string>* best = nullptr;
  // The method plays no part yet: with GET /users/{id} and POST /users/me, a GET of /users/me
  // settles on the second pattern and gets 405. Among equals the first joined stays.
  for (const auto& set : sets_)
    for (const auto& r : set.routes_)
      if (match(r.segments, segments) && (best == nullptr || more_specific(r.segments, *best))) best = &r.segments;

  if (best == nullptr) {
    // Unknown path: every set's layers stand in front of the 404, the first
    // joined set outermost.
    std::vector<const Layer*> all;
    // Goes backwards because run starts at the end of the list. Sets with layers [a, b] and [c]
    // give [c, a, b], so b runs first, then a, then c.
    for (auto it = sets_.rbegin(); it != sets_.rend(); ++it)
      for (const auto& l : it->layers_) all.push_back(&l);
    return run_layers(std::move(all), [](Request, Responder r) { r(Response::empty(404)); }, std::move(req), respond);
  }

  struct Pick {
    const RouteSet* set = nullptr;
    const RouteSet::Route* route = nullptr;
  };
  Pick first, exact, get;
  std::string allow;
  for (const auto& set : sets_) {
    for (const auto& r : set.routes_) {
      // Compares the pattern text, parameter names included, so routes meant to share a path must
      // spell it alike: "/users/{id}" and "/users/{name}" do not pool their methods.
      if (r.segments != *best) continue;
      if (first.set == nullptr) first = {&set, &r};
      if (exact.set == nullptr && r.method == req.method) exact = {&set, &r};
      if (get.set == nullptr && r.method == "GET") get = {&set, &r};
      allow += allow.empty() ? r.method : "," + r.method;
    }
  }
  // Only a fallback: a HEAD route registered for this pattern wins over the GET route.
  if (exact.set == nullptr && req.method == "HEAD") exact = get;
  if (exact.set == nullptr) {
    Handler not_allowed = [allow](Request, Responder r) {
      Response resp = Response::empty(405);
      resp.headers.add("allow", allow);
      r(std::move(resp));
    };
    // first is set here, because best came from one of these routes. Its set answers the 405 even
    // if other sets have the pattern too.
    return run_layers(pointers(first.set->layers_), std::move(not_allowed), std::move(req), respond);
  }
  // The match has a value, since this route's segments equal the best pattern, which matched.
  // Filled in before the set's layers run, so they can read the parameters.
  req.params = *match(exact.route->segments, segments);
  const Handler* route = &exact.route->handler;
  Handler inner = [route](Request r, Responder res) { call_route(route, std::move(r), res); };
  run_layers(pointers(exact.set->layers_), std::move(inner), std::move(req), respond);
}

}  // namespace core::net
