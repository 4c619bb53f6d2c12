// Routing, layers and handler failures, in process.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/net/router.hpp"

namespace core::net {
namespace {

// Sends requests straight into a Router, with no socket, and checks which handler or automatic
// reply answers, in what order layers run, and what becomes of handlers that fail. This helper
// turns the callback style into a plain call: the Responder fulfils a promise and the caller
// blocks on its future. It therefore also waits for answers from other threads, and a request that
// is never answered would hang the test.
Response handle(const Router& router, std::string method, std::string path) {
  std::promise<Response> promise;
  auto future = promise.get_future();
  Request req;
  req.method = std::move(method);
  req.path = std::move(path);
  router.handle(std::move(req), Responder([&promise](Response r) { promise.set_value(std::move(r)); }));
  return future.get();
}

SyncHandler reply(std::string text) {
  return [text](Request&) { return Response::text(200, text); };
}

TEST(Router, MatchesMethodAndPath) {
  RouteSet a;
  a.route("GET", "/items/{id}", [](Request& r) { return Response::text(200, "item " + *r.param("id")); });
  // Added after the {id} route on purpose of the case below: the literal wins by being literal,
  // not by coming first.
  a.route("GET", "/items/new", reply("new form"));
  a.route("GET", "/", reply("root"));
  a.route("GET", "/pairs/{a}/to/{b}", [](Request& r) { return Response::text(200, *r.param("a") + ">" + *r.param("b")); });
  RouteSet b;
  b.route("POST", "/items/{id}", reply("posted"));
  Router router;
  router.join(std::move(a)).join(std::move(b));

  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {"GET", "/items/42", 200, "item 42"},
      {"GET", "/items/a%20b%2Fc", 200, "item a b/c"},  // decoded after splitting
      {"GET", "/items/new", 200, "new form"},          // a literal beats a parameter
      {"POST", "/items/7", 200, "posted"},             // same path, another set
      {"HEAD", "/items/42", 200, "item 42"},           // GET serves HEAD
      {"DELETE", "/items/42", 405, ""},
      {"GET", "/", 200, "root"},
      {"GET", "/pairs/x/to/y", 200, "x>y"},
      {"GET", "/items/", 404, ""},  // a parameter is never empty
      {"GET", "/items", 404, ""},
      {"GET", "/items/42/more", 404, ""},
      {"GET", "/pairs/x/from/y", 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    Response r = handle(router, c.method, c.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
  }
  // The path belongs to both sets, so the 405 has to list the methods of both, GET from one and
  // POST from the other.
  EXPECT_EQ(*handle(router, "PUT", "/items/1").headers.first("allow"), "GET,POST");
}

// A layer that notes its name on the way in.
Layer tracing(std::string name, std::shared_ptr<std::string> trace) {
  return [name, trace](Request req, Responder respond, const Handler& next) {
    *trace += name + " ";
    // Only this call carries the request further in; a layer that returns without it keeps the
    // inner layers and the route from running.
    next(std::move(req), respond);
  };
}

TEST(Router, LayersWrapTheirSetAndItsAutomaticReplies) {
  auto trace = std::make_shared<std::string>();
  RouteSet guarded;
  guarded.route("GET", "/inner", reply("inner"));
  guarded.layer(tracing("first", trace)).layer(tracing("second", trace));
  RouteSet open;
  open.route("GET", "/open", reply("open"));
  open.layer(tracing("open", trace));
  Router router;
  router.join(std::move(guarded)).join(std::move(open)).layer(tracing("outer", trace));

  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* trace;
  };
  // The layer added last runs first, so second comes before first, and the router's own layer is
  // outside both. A 405 passes through the layers of the set that knows the path. An unknown path
  // belongs to no set, and its 404 passes through the layers of both, in the order they were
  // joined.
  const Case cases[] = {
      {"GET", "/inner", 200, "outer second first "},
      {"POST", "/inner", 405, "outer second first "},
      {"GET", "/open", 200, "outer open "},
      {"POST", "/open", 405, "outer open "},
      {"GET", "/unknown", 404, "outer second first open "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    trace->clear();
    EXPECT_EQ(handle(router, c.method, c.path).status, c.status);
    EXPECT_EQ(*trace, c.trace);
  }
}

TEST(Router, FaultyHandlersAnswer500) {
  RouteSet set;
  set.route("GET", "/throws", [](Request&) -> Response { throw std::runtime_error("boom"); });
  set.route_async("GET", "/async-throws", [](Request, Responder) { throw 7; });
  // Returns without answering and keeps no copy of the Responder, which must itself produce the
  // 500. Returning early is not the fault: /later does so too, but its thread still holds a copy.
  set.route_async("GET", "/forgets", [](Request, Responder) {});
  set.route_async("GET", "/later", [](Request, Responder respond) {
    std::thread([respond] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      respond(Response::text(202, "later"));
      // By now handle() may have returned and its promise be gone, so the Responder has to drop
      // this answer before it reaches the callback.
      respond(Response::text(200, "ignored second answer"));
    }).detach();
  });
  RouteSet layered;
  layered.route("GET", "/layer-throws", reply("unreached"));
  // Throws before calling next, so the route behind it does not run.
  layered.layer([](Request, Responder, const Handler&) { throw std::runtime_error("layer"); });
  Router router;
  router.join(std::move(set)).join(std::move(layered));

  for (const char* path : {"/throws", "/async-throws", "/forgets", "/layer-throws"}) {
    SCOPED_TRACE(path);
    Response r = handle(router, "GET", path);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "");
  }
  Response later = handle(router, "GET", "/later");
  EXPECT_EQ(later.status, 202);
  EXPECT_EQ(later.body, "later");
}

}  // namespace
}  // namespace core::net
