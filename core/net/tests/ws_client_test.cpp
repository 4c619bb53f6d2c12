/*
 * Runs WsClient against a local TLS peer and checks what a caller sees: messages, close reports,
 * timeouts, size caps and connect errors. One set of certificates and one peer serve the whole
 * suite, while each test makes its own client and Inbox. The handlers turn callbacks into strings,
 * which the test thread takes out in arrival order. The peer speaks first on a new connection, so
 * a test takes that opening message before it looks for a reply to its own.
 */
#include "core/net/ws_client.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "core/net/tests/client_peer.hpp"

namespace core::net {
namespace {

using json::Json;
using namespace std::chrono_literals;
using testing::Peer;
using testing::TestCerts;

// What the handlers saw, for the test thread to wait on.
class Inbox {
 public:
  // Both handlers capture `this`, so the inbox must outlive the connection; the tests declare it
  // before the client, which is therefore destroyed first. An orderly end becomes "closed" and a
  // failed one "broken: " plus the message, so ends and messages share one ordered queue.
  WsHandlers handlers() {
    return {.on_message = [this](std::string m) { push(std::move(m)); },
            .on_close = [this](const Status& end) { push(end ? "closed" : "broken: " + end.error().message()); }};
  }
  // Returns nullopt once `wait` has passed with nothing queued, which is how the tests assert
  // silence. The predicate is checked before waiting, so an item that came earlier is returned at
  // once and a wait of 0ms merely looks.
  std::optional<std::string> next(std::chrono::milliseconds wait = 5s) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, wait, [&] { return !items_.empty(); })) return std::nullopt;
    auto item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

 private:
  void push(std::string item) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
    ready_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> items_;
};

class WsClientTest : public ::testing::Test {
 protected:
  // The peer is built from the certificate and key in `certs_`, so the certificates come first
  // here and go last in the teardown.
  static void SetUpTestSuite() {
    certs_ = new TestCerts();
    peer_ = new Peer({"wss", certs_->cert("a"), certs_->key("a")});
  }
  static void TearDownTestSuite() {
    delete peer_;
    delete certs_;
  }
  static std::string url(const std::string& path) { return "wss://127.0.0.1:" + std::to_string(peer_->port()) + path; }
  static WsRequest request(const std::string& path) {
    return {.url = url(path), .trust = Trust::pinned(certs_->pem("a"))};
  }

  static TestCerts* certs_;
  static Peer* peer_;
};
TestCerts* WsClientTest::certs_ = nullptr;
Peer* WsClientTest::peer_ = nullptr;

TEST_F(WsClientTest, MessagesFlowBothWaysAfterAHandshakeWithTheCallersHeaders) {
  Inbox inbox;
  auto req = request("/stream?since=1");
  req.headers = {{"Authorization", "Bearer t0ken"}, {"X-Client", "canvas"}};
  auto client = WsClient::connect(req, inbox.handlers());
  ASSERT_TRUE(client) << client.error().error.message();

  auto opening = inbox.next();
  ASSERT_TRUE(opening);
  auto seen = Json::parse(*opening);
  EXPECT_EQ(seen["path"], "/stream?since=1");
  EXPECT_EQ(seen["headers"]["authorization"], "Bearer t0ken");
  EXPECT_EQ(seen["headers"]["x-client"], "canvas");

  // All three go out before any echo is read, so the replies also show that order is kept.
  for (const auto* text : {"one", "two", "three"}) ASSERT_TRUE((*client)->send(text));
  for (const auto* text : {"one", "two", "three"}) EXPECT_EQ(inbox.next(), std::string("echo:") + text);

  (*client)->close();
  EXPECT_FALSE((*client)->send("late"));
  EXPECT_EQ(inbox.next(300ms), std::nullopt);  // our own close is not reported as an end
}

TEST_F(WsClientTest, ServerCloseIsReportedOnce) {
  Inbox inbox;
  std::promise<WsConnectResult> connected;
  WsClient::connect_async(request("/"), inbox.handlers(),
                          [&](WsConnectResult r) { connected.set_value(std::move(r)); });
  auto client = connected.get_future().get();
  ASSERT_TRUE(client) << client.error().error.message();
  ASSERT_TRUE(inbox.next());  // the opening echo

  ASSERT_TRUE((*client)->send("bye"));
  EXPECT_EQ(inbox.next(), "closed");
  EXPECT_EQ(inbox.next(300ms), std::nullopt);
  EXPECT_FALSE((*client)->send("after"));
}

TEST_F(WsClientTest, BinaryMessagesAreSkippedAndAPeerThatStopsAnsweringTimesOut) {
  Inbox inbox;
  auto req = request("/");
  // With a limit of one second, the 2500ms of quiet below spans two and a half timeouts, so
  // surviving it shows that answered pings count as activity. The default five-second wait still
  // leaves room for the break after "mute".
  req.idle_timeout = 1s;
  auto client = WsClient::connect(req, inbox.handlers());
  ASSERT_TRUE(client) << client.error().error.message();
  ASSERT_TRUE(inbox.next());  // the opening echo

  // The peer's text must be the very next item, so a binary message handed to on_message before it
  // would fail the test.
  ASSERT_TRUE((*client)->send("binary"));
  EXPECT_EQ(inbox.next(), "after-binary");
  // Pings keep a quiet but answering peer's connection open.
  EXPECT_EQ(inbox.next(2500ms), std::nullopt);
  ASSERT_TRUE((*client)->send("mute"));
  auto end = inbox.next();
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->starts_with("broken: ")) << *end;
}

TEST_F(WsClientTest, AMessageThatNeverEndsBreaksTheConnectionAtTheCap) {
  Inbox inbox;
  auto req = request("/");
  req.max_message_bytes = 64 * 1024;
  auto client = WsClient::connect(req, inbox.handlers());
  ASSERT_TRUE(client) << client.error().error.message();
  ASSERT_TRUE(inbox.next());  // the opening echo

  ASSERT_TRUE((*client)->send("flood"));
  EXPECT_EQ(inbox.next(), "broken: WebSocket message from 127.0.0.1:" + std::to_string(peer_->port()) + ": " +
                              reply_over_cap(64 * 1024));
  EXPECT_FALSE((*client)->send("after"));
}

// The URL says localhost here because trust through roots checks the host name as well as the
// certificate.
TEST_F(WsClientTest, ExtraAndSoleRootsAcceptTheServerUnderItsName) {
  for (const auto& trust : {Trust::extra_roots(certs_->pem("a")), Trust::sole_roots(certs_->pem("a"))}) {
    Inbox inbox;
    auto client = WsClient::connect({.url = "wss://localhost:" + std::to_string(peer_->port()) + "/", .trust = trust},
                                    inbox.handlers());
    ASSERT_TRUE(client) << client.error().error.message();
    EXPECT_TRUE(inbox.next());
  }
}

TEST_F(WsClientTest, FailedConnectionsSayWhy) {
  Peer silent({"hang"});
  // `status` is set only where the server gave an HTTP answer, as in the 401 case; failures before
  // that leave it empty. `error` is a fragment to be found in the message, not the whole of it.
  struct Case {
    std::string name;
    WsRequest request;
    std::optional<int> status;
    std::string error;
  } cases[] = {
      {"upgrade refused", request("/refuse"), 401, "WebSocket upgrade refused: 401 Unauthorized"},
      {"other certificate",
       {.url = url("/"), .trust = Trust::pinned(certs_->pem("b"))},
       std::nullopt,
       "certificate rejected"},
      {"host name checked",
       {.url = url("/"), .trust = Trust::extra_roots(certs_->pem("a"))},
       std::nullopt,
       "certificate verify failed (SSL routines): IP address mismatch"},
      {"host name checked with sole roots",
       {.url = url("/"), .trust = Trust::sole_roots(certs_->pem("a"))},
       std::nullopt,
       "certificate verify failed (SSL routines): IP address mismatch"},
      {"sole roots trust no other certificate",
       {.url = "wss://localhost:" + std::to_string(peer_->port()) + "/", .trust = Trust::sole_roots(certs_->pem("b"))},
       std::nullopt,
       "certificate verify failed"},
      {"no answer",
       {.url = "wss://127.0.0.1:" + std::to_string(silent.port()) + "/",
        .trust = Trust::pinned(certs_->pem("a")),
        .timeout = 300ms},
       std::nullopt,
       "TLS handshake with 127.0.0.1:" + std::to_string(silent.port()) + ": The socket was closed due to a timeout"},
      {"plain ws", {.url = "ws://127.0.0.1:1/"}, std::nullopt, "is not wss://"},
      {"header splitting",
       {.url = url("/"), .headers = {{"Authorization", "x\r\nX-Evil: 1"}}},
       std::nullopt,
       "invalid value for header `Authorization`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inbox inbox;
    auto start = std::chrono::steady_clock::now();
    auto client = WsClient::connect(c.request, inbox.handlers());
    // Catches a connect that overruns its limit: the silent peer's case sets 300ms, well within
    // this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().status, c.status);
    EXPECT_NE(client.error().error.message().find(c.error), std::string::npos) << client.error().error.message();
    // A failed connect is told through its result alone; neither handler may have been called by
    // the time it returns.
    EXPECT_EQ(inbox.next(0ms), std::nullopt);
  }
}

}  // namespace
}  // namespace core::net
