#pragma once
// Routing by method and path with `{param}` segments. Routes are grouped in
// sets; a set's layers wrap everything the set answers, its automatic 404
// and 405 replies included, and sets are joined into one router.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/net/http.hpp"

namespace core::net {

// Delivers the one response to a request. Copies share one slot: the first
// call wins and later ones are ignored. Callable from any thread. A request
// whose responders are all dropped unanswered gets a 500, so a faulty handler
// never leaves its client waiting.
class Responder {
 public:
  explicit Responder(std::function<void(Response)> deliver);
  void operator()(Response response) const;
  // A responder that passes the response through `f` before delivering it.
  Responder then(std::function<Response(Response)> f) const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

// Answers later through the responder, from any thread, without holding an
// I/O thread while it waits.
using Handler = std::function<void(Request, Responder)>;
// Answers at once, on an I/O thread: for short work.
using SyncHandler = std::function<Response(Request&)>;
// Gets the upgraded connection of a WebSocket route.
using WebSocketHandler = std::function<void(const Request&, std::shared_ptr<WebSocket>)>;
// Middleware: the request, its responder and the rest of the stack.
using Layer = std::function<void(Request, Responder, const Handler& next)>;

// Calls `then` with the request whole: at once when its body is in, else
// once the transport has read it (never, if the connection ends first). For
// a layer that answers requests itself; routes get their requests whole.
void with_body(Request request, std::function<void(Request)> then);

class RouteSet {
 public:
  RouteSet& route(std::string method, std::string pattern, SyncHandler handler);
  RouteSet& route_async(std::string method, std::string pattern, Handler handler);
  // A GET route that upgrades to WebSocket; without the upgrade headers it
  // answers 400.
  RouteSet& websocket(std::string pattern, WebSocketHandler handler);
  // Wraps the whole set; a layer added later is further out.
  RouteSet& layer(Layer layer);

 private:
  friend class Router;
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Handler handler;
  };
  std::vector<Route> routes_;
  std::vector<Layer> layers_;
};

class Router {
 public:
  Router& join(RouteSet set);
  // Wraps every set and the reply for unknown paths; a layer added later is
  // further out.
  Router& layer(Layer layer);

  // A path that no set serves gets 404 through the layers of every set, in
  // the order they were joined; a known path with a method it does not serve
  // gets 405 through the layers of the set that has the path. HEAD is served
  // by GET routes (the transport drops the body). Exceptions thrown by
  // handlers and layers become a 500 with an empty body. Layers see the
  // request's header only: a body still to come is read once the layers let
  // the request through to its route, and never for a request they answer
  // themselves (or a 404 or 405).
  void handle(Request request, Responder respond) const;

 private:
  void dispatch(Request request, Responder respond) const;
  std::vector<RouteSet> sets_;
  std::vector<Layer> layers_;
};

}  // namespace core::net
