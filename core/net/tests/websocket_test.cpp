// WebSocket routes behind the guard, with Python's websockets as the client.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include "core/net/layers.hpp"
#include "core/net/websocket.hpp"
#include "core/testing/raw_peer.hpp"
#include "server_harness.hpp"

namespace core::net {
namespace {

using testing::Call;
using testing::Protocol;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class WebSocketTest : public ::testing::Test {
 protected:
  WebSocketTest() : server_(make_router()) {}

  Router make_router() {
    RouteSet set;
    // A backlog, then 50 messages queued from another thread, then echoes.
    set.websocket("/stream", [this](const Request&, std::shared_ptr<WebSocket> ws) {
      // Text is echoed as text, binary as binary.
      ws->on_message([ws](std::string_view data, bool binary) {
        if (binary) ws->send_binary(std::string(data));
        else ws->send_text("echo:" + std::string(data));
      });
      ws->on_close([this] { closed_.set_value(); });
      ws->send_text("backlog");
      std::thread([ws] {
        for (int i = 0; i < 50; ++i) ws->send_text("m" + std::to_string(i));
      }).detach();
    });
    set.websocket("/bye", [](const Request&, std::shared_ptr<WebSocket> ws) {
      ws->send_text("bye");
      ws->close();
    });
    // One message at a time, each after the previous one was written, until
    // a write fails: the way a live stream paces itself.
    set.websocket("/paced", [this](const Request&, std::shared_ptr<WebSocket> ws) {
      auto next = std::make_shared<std::function<void(int)>>();
      // Each pending write keeps the sender alive; the first failure lets go of it.
      *next = [this, ws, weak = std::weak_ptr(next)](int i) {
        ws->send_text("p" + std::to_string(i), [this, self = weak.lock(), i](bool sent) {
          if (!sent) return stopped_.set_value(i);
          (*self)(i + 1);
        });
      };
      (*next)(0);
    });
    // A message queued from another thread, which then hands over to the
    // connection's own thread, which queues the next.
    set.websocket("/handoff", [](const Request&, std::shared_ptr<WebSocket> ws) {
      ws->on_message([ws](std::string_view, bool) {
        std::promise<void> queued;
        std::thread([ws, &queued] {
          ws->send_text("a");
          queued.set_value();
        }).detach();
        queued.get_future().wait();
        ws->send_text("b");
      });
    });
    // Work deferred without a delay from the connection's own thread (as a
    // route that commits there broadcasts) runs before defer() returns.
    set.websocket("/defer", [](const Request&, std::shared_ptr<WebSocket> ws) {
      ws->on_message([ws](std::string_view, bool) {
        auto order = std::make_shared<std::string>();
        ws->defer(std::chrono::microseconds::zero(), [order] { *order += "deferred,"; });
        *order += "returned";
        ws->send_text(*order);
      });
    });
    set.layer(bearer_guard("tok3n"));
    Router router;
    router.join(std::move(set)).layer(cors_permissive());
    return router;
  }

  testing::Run client(std::vector<std::string> args) {
    std::vector<std::string> argv = {"/usr/bin/python3", (testing::kScripts / "ws_client.py").string(),
                                     std::to_string(server_.port())};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::run(argv);
  }

  std::promise<void> closed_;
  std::promise<int> stopped_;
  testing::TestServer server_;
};

TEST_F(WebSocketTest, SendsInOrderAnswersPingsAndReportsTheEnd) {
  auto run = client({"/stream", "--token", "tok3n", "--ping", "--send", "hi", "--send-binary", "raw", "--expect", "53"});
  auto got = lines(run.out);
  ASSERT_EQ(got.size(), 54u) << run.out;
  EXPECT_EQ(got[0], "backlog");
  EXPECT_EQ(got[53], "pong");
  // The echoes may come anywhere after the backlog; the queued messages keep their order.
  std::vector<std::string> queued, echoes;
  for (std::size_t i = 1; i < 53; ++i) (got[i].starts_with("m") ? queued : echoes).push_back(got[i]);
  EXPECT_EQ(echoes, (std::vector<std::string>{"echo:hi", "b'raw'"}));
  ASSERT_EQ(queued.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(queued[i], "m" + std::to_string(i));
  EXPECT_EQ(closed_.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST_F(WebSocketTest, ReportsEachWriteAndTheFirstThatFails) {
  EXPECT_EQ(client({"/paced", "--token", "tok3n", "--expect", "3"}).out, "p0\np1\np2\n");
  auto stopped = stopped_.get_future();
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_GE(stopped.get(), 3);
}

TEST_F(WebSocketTest, AMessageQueuedOnTheConnectionsThreadFollowsOneStillOnItsWayThere) {
  EXPECT_EQ(client({"/handoff", "--token", "tok3n", "--send", "go", "--expect", "2"}).out, "a\nb\n");
}

TEST_F(WebSocketTest, WorkDeferredWithoutDelayOnTheConnectionsThreadRunsAtOnce) {
  EXPECT_EQ(client({"/defer", "--token", "tok3n", "--send", "go", "--expect", "1"}).out, "deferred,returned\n");
}

TEST_F(WebSocketTest, ServerCloseFollowsTheQueuedMessages) {
  EXPECT_EQ(client({"/bye", "--token", "tok3n", "--expect", "2"}).out, "bye\nclosed\n");
}

TEST_F(WebSocketTest, UpgradeGoesThroughTheGuard) {
  EXPECT_EQ(client({"/stream"}).out, "refused 401\n");
  EXPECT_EQ(client({"/stream", "--token", "wrong"}).out, "refused 401\n");
  // With the token but no upgrade headers: a client error and no stream.
  for (auto protocol : {Protocol::http1, Protocol::http2}) {
    auto reply = testing::call(protocol, server_.port(), Call{"GET", "/stream", {"Authorization: Bearer tok3n"}});
    EXPECT_EQ(reply.status, 400) << testing::name(protocol);
  }
}

Router flood_router() {
  RouteSet set;
  set.route("GET", "/health", [](Request&) { return Response::text(200, "ok"); });
  set.websocket("/flood", [](const Request&, std::shared_ptr<WebSocket> ws) {
    auto next = std::make_shared<std::function<void()>>();
    *next = [ws, weak = std::weak_ptr(next)] {
      ws->send_text(std::string(4096, 'm'), [self = weak.lock()](bool sent) {
        if (sent) (*self)();
      });
    };
    (*next)();
  });
  Router router;
  router.join(std::move(set));
  return router;
}

// Texts shared with other connections, of sizes around the batch's bounds
// and the TLS record's, queued at once: each arrives whole, in order.
TEST(WebSocketBatches, SharedTextsOfManySizesArriveWholeInOrder) {
  const std::size_t sizes[] = {1, 300, 16'000, 17'000, 70'000, 200'000};
  std::vector<SharedText> texts;
  for (int i = 0; i < 24; ++i)
    texts.push_back(std::make_shared<const std::string>("s" + std::to_string(i) + ":" + std::string(sizes[i % 6], 'x')));
  RouteSet set;
  set.websocket("/sizes", [&texts](const Request&, std::shared_ptr<WebSocket> ws) {
    for (const auto& t : texts) ws->send_text(t);
  });
  Router router;
  router.join(std::move(set));
  testing::TestServer server(std::move(router));
  auto run = testing::run({"/usr/bin/python3", (testing::kScripts / "ws_client.py").string(),
                           std::to_string(server.port()), "/sizes", "--expect", "24"});
  auto got = lines(run.out);
  ASSERT_EQ(got.size(), texts.size()) << "exit " << run.exit;
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_TRUE(got[i] == *texts[i]) << "message " << i;
}

// The frames in a server's WebSocket bytes (unmasked, short lengths), as texts.
std::vector<std::string> frames_in(std::string_view bytes) {
  std::vector<std::string> out;
  while (bytes.size() >= 2 && static_cast<unsigned char>(bytes[1]) < 126) {
    const std::size_t size = static_cast<unsigned char>(bytes[1]);
    if (bytes.size() < 2 + size) break;
    out.emplace_back(bytes.substr(2, size));
    bytes.remove_prefix(2 + size);
  }
  return out;
}

// Frames queued while one is being written leave together: the 24 queued one
// by one behind the first come in one TLS record, and the 25 queued as a list
// in another, not one each nor eight each.
TEST(WebSocketBatches, FramesQueuedTogetherLeaveInOneWrite) {
  RouteSet set;
  set.websocket("/burst", [](const Request&, std::shared_ptr<WebSocket> ws) {
    for (int i = 0; i < 25; ++i) ws->send_text("f" + std::to_string(i));
    std::vector<SharedText> rest;
    for (int i = 25; i < 50; ++i) rest.push_back(std::make_shared<const std::string>("f" + std::to_string(i)));
    ws->send_texts(std::move(rest), nullptr);
  });
  Router router;
  router.join(std::move(set));
  testing::TestServer server(std::move(router));
  core::testing::RawPeer peer(server.port(), true);
  ASSERT_TRUE(peer.ready());
  ASSERT_TRUE(peer.send(core::testing::websocket_upgrade("/burst")));
  std::string seen;
  ASSERT_TRUE(peer.read_until("f49", std::chrono::seconds(10), &seen)) << seen;
  const auto body = seen.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  std::vector<std::string> expected;
  for (int i = 0; i < 50; ++i) expected.push_back("f" + std::to_string(i));
  EXPECT_EQ(frames_in(std::string_view(seen).substr(body + 4)), expected);
  // The handshake's few records, the upgrade's answer, then the frames in
  // three (11 in all here): 55 or more when each frame is written on its
  // own, 16 when a write takes only the first 16 buffers of a batch.
  EXPECT_LT(peer.records_received(), 14u);
}

// Many paced senders whose clients vanish at once, mid-write: every session
// ends cleanly and the server goes on serving.
TEST(WebSocketChurn, ClientsVanishingWhileMessagesStreamLeaveTheServerUp) {
  testing::TestServer server(flood_router());
  for (int round = 0; round < 5; ++round) {
    std::vector<std::unique_ptr<core::testing::RawPeer>> peers;
    for (int i = 0; i < 100; ++i) {
      auto peer = std::make_unique<core::testing::RawPeer>(server.port(), true);
      ASSERT_TRUE(peer->ready());
      ASSERT_TRUE(peer->send(core::testing::websocket_upgrade("/flood")));
      ASSERT_TRUE(peer->read_until("mmmm", std::chrono::seconds(5))) << "round " << round << " client " << i;
      peers.push_back(std::move(peer));
    }
    for (auto& p : peers) p->reset();
  }
  EXPECT_EQ(testing::call(Protocol::http1, server.port(), Call{"GET", "/health"}).body, "ok");
}

// A client that closes politely while frames keep coming gets the close
// answered after the frame in flight, not after everything still queued.
TEST(WebSocketChurn, APeersCloseIsAnsweredWhileFramesAreQueued) {
  testing::TestServer server(flood_router());
  core::testing::RawPeer peer(server.port(), true);
  ASSERT_TRUE(peer.ready());
  ASSERT_TRUE(peer.send(core::testing::websocket_upgrade("/flood")));
  ASSERT_TRUE(peer.read_until("mmmm", std::chrono::seconds(5)));
  // A masked close frame with code 1000 (a client's frames are masked).
  const std::string close_frame{"\x88\x82\x01\x02\x03\x04\x02\xea", 8};
  ASSERT_TRUE(peer.send(close_frame));
  std::string seen;
  EXPECT_TRUE(peer.read_until(std::string("\x88\x02\x03\xe8", 4), std::chrono::seconds(5), &seen))
      << seen.size() << " bytes without the close";
}

}  // namespace
}  // namespace core::net
