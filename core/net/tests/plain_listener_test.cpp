// A listener without a TLS context serves plain HTTP/1.1, checked with curl.

#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "core/net/request_reading.hpp"
#include "core/net/websocket.hpp"
#include "server_harness.hpp"

namespace core::net {
namespace {

using testing::run;

// Starts a listener on a loopback port with a given router, and lets curl and a Python WebSocket
// client talk to it from outside the process. Each test fills a RouteSet, joins it to a Router and
// moves that into PlainServer, whose url() supplies the address. Handlers run on the server's two
// threads while the test waits for the client process to exit.
struct PlainServer {
  explicit PlainServer(Router router) : runtime(2) {
    // Port 0 lets the system pick a free port, so the real one has to be asked of the listener
    // afterwards.
    auto started = Listener::start(runtime, {.address = "127.0.0.1", .port = 0, .label = "Plain", .log_target = "nettest"},
                                   nullptr, std::make_shared<const Router>(std::move(router)));
    // A constructor cannot use ASSERT macros, which return from the function, so a failed start
    // throws and fails the test.
    if (!started) throw std::runtime_error(started.error().chain());
    listener.emplace(std::move(*started));
  }
  std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(listener->port()) + std::string(path); }
  // Declared before the listener, so that it is destroyed after it.
  Runtime runtime;
  std::optional<Listener> listener;
};

TEST(PlainListener, ServesRequestsAndKeepsTheConnection) {
  // Guards `peers`, which handlers on either runtime thread may fill. Both are declared before the
  // server, so they outlive the handlers' references to them.
  std::mutex mutex;
  std::set<std::string> peers;
  RouteSet set;
  set.route("GET", "/a", [&](Request& req) {
       std::lock_guard lock(mutex);
       peers.insert(req.peer);
       return Response::text(200, "first");
     })
      .route("POST", "/b", [&](Request& req) {
        std::lock_guard lock(mutex);
        peers.insert(req.peer);
        return Response::text(201, "got " + req.body);
      });
  Router router;
  router.join(std::move(set));
  // Capturing begins before the server exists because the line with its address is written during
  // the start.
  testing::CapturedOutput output;
  PlainServer server(std::move(router));
  output.restore();
  EXPECT_NE(output.out().find("Plain listening on http://127.0.0.1:" + std::to_string(server.listener->port())),
            std::string::npos)
      << output.out();

  // One curl run with two URLs reuses its connection when the server keeps it open.
  auto both = run({"curl", "-s", "--max-time", "10", "-w", " %{http_code}\n", server.url("/a"), "--next", "-X", "POST",
                   "--data-binary", "xyz", "-w", " %{http_code}\n", server.url("/b")});
  EXPECT_EQ(both.exit, 0);
  EXPECT_EQ(both.out, "first 200\ngot xyz 201\n");
  // Two connections would leave two peers in the set. This has to be checked before the HTTP/1.0
  // run below, which calls /a over a connection of its own.
  EXPECT_EQ(peers.size(), 1u) << "the second request came on a new connection";

  // HTTP/1.0 without keep-alive: answered, then the server closes.
  auto old = run({"curl", "-s", "-0", "--max-time", "10", "-w", " %{http_code}", server.url("/a")});
  EXPECT_EQ(old.out, "first 200");
  EXPECT_EQ(run({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10", server.url("/nowhere")}).out,
            "404");
}

TEST(PlainListener, BodyOverTheLimitIsRefusedAndServingGoesOn) {
  RouteSet set;
  // The handler runs even for an oversized body and picks the status itself from the flag.
  set.route("POST", "/j", [](Request& req) { return Response::text(req.body_too_large ? 413 : 200, ""); });
  Router router;
  router.join(std::move(set));
  PlainServer server(std::move(router));
  core::testing::TempDir dir;
  const auto big = (dir.path() / "big").string();
  // One byte over the limit. The stream is a temporary, so the file is flushed and closed before
  // curl opens it.
  std::ofstream(big, std::ios::binary) << std::string(kBodyLimit + 1, 'x');
  auto refused = run({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10", "--data-binary",
                      "@" + big, server.url("/j")});
  EXPECT_EQ(refused.out, "413");
  EXPECT_EQ(run({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10", "-d", "x", server.url("/j")}).out,
            "200");
}

TEST(PlainListener, UpgradesToWebSocket) {
  RouteSet set;
  // The message callback takes a raw pointer so that it does not own the socket it is set on; the
  // shared pointer held by the close callback keeps the socket alive after this handler returns.
  set.websocket("/echo", [](const Request&, std::shared_ptr<WebSocket> ws) {
    ws->on_message([raw = ws.get()](std::string_view text, bool) { raw->send_text("echo " + std::string(text)); });
    ws->on_close([ws] {});
  });
  Router router;
  router.join(std::move(set));
  PlainServer server(std::move(router));
  const std::string script = R"(
import asyncio, sys, websockets
async def main():
    async with websockets.connect(sys.argv[1]) as ws:
        await ws.send("hi")
        print(await ws.recv())
asyncio.run(main())
)";
  // The address is built by hand because url() gives an http scheme and the client needs ws.
  auto echoed = run({"/usr/bin/python3", "-c", script,
                     "ws://127.0.0.1:" + std::to_string(server.listener->port()) + "/echo"});
  EXPECT_EQ(echoed.exit, 0);
  EXPECT_EQ(echoed.out, "echo hi\n");
}

}  // namespace
}  // namespace core::net
