// Streamed answers: the header, then the bytes a route sends from any
// thread, in order, until the route closes or the client goes away; on
// HTTP/2 a clear refusal.

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "core/net/byte_stream.hpp"
#include "core/testing/raw_peer.hpp"
#include "server_harness.hpp"

namespace core::net {
namespace {

using namespace std::chrono_literals;

// A route whose streams the test takes, each with a flag set when it ends.
struct StreamRoute {
  struct Taken {
    std::shared_ptr<ByteStream> stream;
    std::shared_ptr<std::promise<void>> ended;
  };

  Router router() {
    RouteSet set;
    set.route("GET", "/bytes", [this](Request&) {
      Response r = Response::empty(200);
      r.headers.add("Content-Type", "application/octet-stream");
      r.stream = [this](std::shared_ptr<ByteStream> stream) {
        auto ended = std::make_shared<std::promise<void>>();
        stream->on_close([ended] { ended->set_value(); });
        std::lock_guard lock(mutex);
        taken.push_back({std::move(stream), ended});
        changed.notify_all();
      };
      return r;
    });
    Router router;
    router.join(std::move(set));
    return router;
  }

  // The first stream handed over, waiting for it at most 15 s.
  std::optional<Taken> first() {
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, 15s, [&] { return !taken.empty(); })) return std::nullopt;
    return taken.front();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Taken> taken;
};

TEST(StreamedAnswer, SendsTheHeaderThenEveryPieceInOrderUntilTheRouteCloses) {
  StreamRoute route;
  testing::TestServer server(route.router());
  auto curl = std::async(std::launch::async, [&] {
    return testing::run({"curl", "-sk", "-i", "-N", "--http1.1", "--max-time", "20",
                         "https://127.0.0.1:" + std::to_string(server.port()) + "/bytes"});
  });
  auto taken = route.first();
  ASSERT_TRUE(taken);
  // From threads of the test's own, one after the other, as a reader thread
  // hands over a program's output.
  std::thread([s = taken->stream] {
    s->send("first ");
    s->send(std::string(300'000, 'x'));
  }).join();
  std::thread([s = taken->stream] {
    s->send(" last");
    s->close();
    s->close();  // a second close changes nothing
  }).join();
  auto done = curl.get();
  EXPECT_EQ(done.exit, 0);
  const auto body_at = done.out.find("\r\n\r\n");
  ASSERT_NE(body_at, std::string::npos) << done.out;
  const std::string head = done.out.substr(0, body_at);
  EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
  EXPECT_NE(head.find("Content-Type: application/octet-stream"), std::string::npos) << head;
  EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
  EXPECT_EQ(done.out.substr(body_at + 4), "first " + std::string(300'000, 'x') + " last");
  EXPECT_EQ(taken->ended->get_future().wait_for(15s), std::future_status::ready);
}

TEST(StreamedAnswer, AClientThatGoesAwayEndsTheStream) {
  StreamRoute route;
  Runtime runtime(2);
  auto listener = Listener::start(runtime, {.address = "127.0.0.1", .port = 0, .label = "Plain", .log_target = "nettest"},
                                  nullptr, std::make_shared<const Router>(route.router()));
  ASSERT_TRUE(listener) << listener.error().chain();
  core::testing::RawPeer peer(listener->port(), false);
  ASSERT_TRUE(peer.ready());
  ASSERT_TRUE(peer.send("GET /bytes HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  std::string seen;
  ASSERT_TRUE(peer.read_until("\r\n\r\n", 15s, &seen)) << seen;
  EXPECT_TRUE(seen.starts_with("HTTP/1.1 200 OK\r\n")) << seen;
  EXPECT_NE(seen.find("Connection: close\r\n"), std::string::npos) << seen;
  // The header arrives only once the route holds the stream.
  auto taken = route.first();
  ASSERT_TRUE(taken);
  taken->stream->send("ping");
  ASSERT_TRUE(peer.read_until("ping", 15s));
  peer.reset();
  EXPECT_EQ(taken->ended->get_future().wait_for(15s), std::future_status::ready);
  taken->stream->send("after the end");  // dropped
  taken->stream->close();
  listener->stop();
}

TEST(StreamedAnswer, IsRefusedOnHttp2) {
  StreamRoute route;
  testing::TestServer server(route.router());
  auto done = testing::run({"curl", "-sk", "--http2-prior-knowledge", "-w", " %{http_code} %{http_version}", "--max-time", "10",
                            "https://127.0.0.1:" + std::to_string(server.port()) + "/bytes"});
  EXPECT_EQ(done.out, "a streamed answer needs HTTP/1.1 505 2");
  std::lock_guard lock(route.mutex);
  EXPECT_TRUE(route.taken.empty());
}

}  // namespace
}  // namespace core::net
