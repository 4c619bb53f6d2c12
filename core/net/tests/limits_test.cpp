// What a server does with clients that hold it without sending, flood it
// with connections or send bodies it never asked for: each is closed or
// refused in time, with one log line, while a good client is still served.

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <regex>
#include <thread>
#include <vector>

#include "core/net/layers.hpp"
#include "core/net/websocket.hpp"
#include "core/testing/debug_log.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/process_memory.hpp"
#include "core/testing/raw_peer.hpp"
#include "server_harness.hpp"

namespace core::net {
namespace {

using namespace std::chrono_literals;
using testing::Call;
using testing::Protocol;
using core::testing::RawPeer;

// The expected log lines spell this value out as "300 ms", so changing it means changing those
// patterns too.
constexpr auto kLimit = 300ms;

// The bearer layer covers /private alone. /health has to stay outside it, because healthy() sends
// no token. Both POST routes answer with the number of body bytes they got, which lets a test see
// that a body was read whole.
Router test_router() {
  RouteSet open;
  open.route("GET", "/health", [](Request&) { return Response::text(200, "ok"); })
      .route("POST", "/upload", [](Request& r) { return Response::text(200, std::to_string(r.body.size())); })
      .websocket("/ws", [](const Request&, std::shared_ptr<WebSocket> ws) { ws->send_text("hello"); });
  RouteSet guarded;
  guarded.route("POST", "/private", [](Request& r) { return Response::text(200, std::to_string(r.body.size())); })
      .layer(bearer_guard("tok3n"));
  Router router;
  router.join(std::move(guarded)).join(std::move(open)).layer(cors_permissive());
  return router;
}

ListenerOptions short_limits() {
  ListenerOptions o;
  o.log_target = "nettest";
  o.limits.handshake = kLimit;
  o.limits.request_header = kLimit;
  o.limits.idle = kLimit;
  o.limits.transfer = kLimit;
  // Differs from the other limits so that the WebSocket case can tell from "400 ms" in the log
  // which limit closed the connection.
  o.limits.websocket_idle = 400ms;
  return o;
}

std::size_t count(const std::string& text, const std::regex& line) {
  return static_cast<std::size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), line), {}));
}

// Makes a request of its own and gives false for any other body, so it can also be polled while
// the server is still refusing connections.
bool healthy(std::uint16_t port) { return testing::call(Protocol::http1, port, Call{"GET", "/health"}).body == "ok"; }

// Peak resident memory of this process since the last reset.
std::size_t peak_bytes() { return core::testing::status_bytes(::getpid(), "VmHWM"); }
// The peak only ever rises, so without a reset an earlier test's high mark would hide growth in
// this one. It covers the whole process: the server and the raw peers alike, but not child
// processes.
void reset_peak() { core::testing::reset_peak(::getpid()); }

class LimitsTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no log lines are counted without
  // the log in place.
  void SetUp() override { ASSERT_TRUE(log_.installed()); }
  core::testing::DebugLog log_{"nettest"};
};

struct Misbehaviour {
  const char* name;
  std::function<bool(RawPeer&)> act;  // what the client does before it stops
  // Borrowed, not owned: header_line is declared before the cases that point into it and so
  // outlives them.
  const char* line;                   // the one log line it leads to
};

TEST_F(LimitsTest, EachTimeLimitClosesItsConnection) {
  const std::string header_line = R"(closed 127\.0\.0\.1:\d+: no complete request header within 300 ms)";
  const std::vector<Misbehaviour> cases = {
      {"silent after the handshake", [](RawPeer&) { return true; }, header_line.c_str()},
      {"half a header", [](RawPeer& p) { return p.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n"); },
       header_line.c_str()},
      {"HTTP/2 preface only", [](RawPeer& p) { return p.send(core::testing::kHttp2Opening); }, header_line.c_str()},
      {"idle after a request",
       [](RawPeer& p) {
         return p.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") && p.read_until("\r\n\r\nok", 5s);
       },
       R"(closed 127\.0\.0\.1:\d+: idle for 300 ms)"},
      {"slow body",
       [](RawPeer& p) { return p.send("POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n0123"); },
       R"(closed 127\.0\.0\.1:\d+: request body or reply not through within 300 ms)"},
      {"WebSocket that ignores pings",
       [](RawPeer& p) { return p.send(core::testing::websocket_upgrade("/ws")) && p.read_until("101 Switching", 5s); },
       R"(closed 127\.0\.0\.1:\d+: WebSocket peer silent for 400 ms)"},
  };
  for (const auto& c : cases) {
    // Each case gets its own capture and its own server, so the count of one line at the end
    // cannot pick up a line from another case.
    testing::CapturedOutput output;
    testing::TestServer server(test_router(), short_limits());
    RawPeer peer(server.port(), true);
    ASSERT_TRUE(peer.ready()) << c.name;
    ASSERT_TRUE(c.act(peer)) << c.name;
    // Taken after the client's last action, so that connecting and waiting for a first reply do
    // not count as silence.
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_TRUE(peer.closed_within(10s)) << c.name;
    // The server may start its timer slightly before the client reads the clock, hence 50 ms of
    // slack: a close after 250 ms still passes, an immediate one does not.
    EXPECT_GE(std::chrono::steady_clock::now() - stopped, kLimit - 50ms) << c.name;
    EXPECT_TRUE(healthy(server.port())) << c.name;
    // The client can see the close before the server's thread has written its line.
    std::this_thread::sleep_for(50ms);
    const std::string log = output.out();
    output.restore();
    EXPECT_EQ(count(log, std::regex(c.line)), 1u) << c.name << "\n" << log;
  }
}

TEST_F(LimitsTest, ConnectionsPastTheCapAreClosedAtOnce) {
  testing::CapturedOutput output;
  ListenerOptions options = short_limits();
  // The held clients never begin a handshake. With the 300 ms limit they would be closed for that
  // reason, freeing places and failing the check that they are untouched.
  options.limits.handshake = 30s;
  options.limits.max_connections = 3;
  testing::TestServer server(test_router(), options);
  std::vector<std::unique_ptr<RawPeer>> held;
  for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<RawPeer>(server.port(), false));
  for (int i = 0; i < 2; ++i) {
    RawPeer extra(server.port(), false);
    EXPECT_TRUE(extra.closed_within(5s));
  }
  for (auto& p : held) EXPECT_FALSE(p->closed_within(100ms)) << "a connection in use is untouched";
  held.clear();
  // The server frees a place only once it notices that a held client has gone, so the first tries
  // may still be refused.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!healthy(server.port()) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(healthy(server.port()));
  const std::string log = output.err();
  output.restore();
  // At least two connections were refused, yet one line is expected: repeated refusals are not
  // logged one by one.
  EXPECT_EQ(count(log, std::regex(R"(refused 127\.0\.0\.1:\d+: 3 connections open, the most allowed\n)")), 1u) << log;
}

TEST_F(LimitsTest, RunningOutOfDescriptorsPausesAcceptingWithOneLine) {
  testing::CapturedOutput output;
  testing::TestServer server(test_router(), short_limits(), 1);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The iterator's own descriptor is counted as well. With 30 open it gives 31, so the limit
  // becomes 41 and about 11 are left for the clients.
  const auto open_now = static_cast<rlim_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
  rlimit low = saved;
  low.rlim_cur = open_now + 10;
  // Only the soft limit is lowered; the hard one stays, which is what allows the saved value to be
  // put back below.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // Clients take descriptors too: connect until none is left, while the
  // server's one thread is held, so that connections wait in its backlog
  // when it accepts again (a server quicker than the clients would take
  // each one before the next, and never run out itself).
  std::promise<void> connected;
  // Blocks the server's single thread until the promise is set, so nothing is accepted while the
  // clients use up the descriptors.
  server.runtime().post([held = connected.get_future().share()] { held.wait(); });
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int i = 0; i < 40; ++i) {
    auto p = std::make_unique<RawPeer>(server.port(), false);
    if (!p->ready()) break;
    peers.push_back(std::move(p));
  }
  connected.set_value();
  std::this_thread::sleep_for(500ms);  // several attempts to accept, one line
  // Descriptors are given back and the limit restored before the health check, which needs some
  // for itself.
  peers.clear();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_TRUE(healthy(server.port()));
  const std::string log = output.err();
  output.restore();
  EXPECT_EQ(count(log, std::regex(R"(accept: Too many open files; new connections wait until descriptors are free\n)")),
            1u)
      << log;
}

TEST_F(LimitsTest, RefusedRequestsAreAnsweredBeforeTheirBody) {
  testing::TestServer server(test_router(), short_limits());
  // Ends without the blank line that closes a header, so each use adds the last "\r\n" itself.
  const std::string head =
      "POST /private HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: 2000000\r\n";
  // HTTP/1.1: the refusal comes with no body byte sent; a let-through request
  // still gets its body read.
  {
    RawPeer refused(server.port(), true);
    ASSERT_TRUE(refused.send(head + "\r\n"));
    std::string seen;
    EXPECT_TRUE(refused.read_until("HTTP/1.1 401", 5s, &seen)) << seen;
    RawPeer allowed(server.port(), true);
    ASSERT_TRUE(allowed.send("POST /private HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer tok3n\r\n"
                             "Content-Length: 5\r\n\r\nhello"));
    EXPECT_TRUE(allowed.read_until("\r\n\r\n5", 5s, &seen)) << seen;
  }
  // 40 refused clients that go on sending their bodies hold no body memory.
  reset_peak();
  const std::size_t before = peak_bytes();
  {
    std::vector<std::unique_ptr<RawPeer>> peers;
    // One string serves all 40 sends, so the client side adds about 1 MiB to the measured growth.
    // It is shorter than the declared 2000000 bytes, which leaves every body unfinished.
    const std::string megabyte(1 << 20, 'x');
    for (int i = 0; i < 40; ++i) {
      peers.push_back(std::make_unique<RawPeer>(server.port(), true));
      peers.back()->send(head + "\r\n");
      // The result is ignored, since the server may refuse and close while the client is still
      // sending.
      peers.back()->send(megabyte);
    }
    EXPECT_TRUE(healthy(server.port()));
  }
  EXPECT_LT(peak_bytes() - before, 16 * core::testing::kMiB) << "40 MiB of refused bodies must not be kept";
  // HTTP/2: every stream of a refused connection gets its 401 before its body.
  core::testing::ChildProcess h2({"/usr/bin/python3", (testing::kScripts / "h2_uploads.py").string(),
                                  std::to_string(server.port()), "/private", "100", "2000000", "0"});
  for (int i = 0; i < 100; ++i) EXPECT_EQ(h2.line(), "401") << "stream " << i;
}

TEST_F(LimitsTest, Http2HoldsAtMostItsCapOfUnfinishedBodies) {
  ListenerOptions options = short_limits();
  options.limits.idle = 30s;
  options.limits.request_header = 30s;
  // 1 MiB holds four bodies of 256 KiB, which is where the bound of 4 open streams per connection
  // comes from. Three connections may thus hold 3 MiB together, well under the 24 MiB allowed
  // below.
  options.limits.http2_buffered_max = 1 << 20;
  testing::TestServer server(test_router(), options);
  reset_peak();
  const std::size_t before = peak_bytes();
  // Three connections try to leave 100 bodies of 256 KiB each unfinished.
  std::vector<std::unique_ptr<core::testing::ChildProcess>> clients;
  // All three clients are started before any output is read, so that they load the server at the
  // same time.
  for (int i = 0; i < 3; ++i)
    clients.push_back(std::make_unique<core::testing::ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", (testing::kScripts / "h2_uploads.py").string(), std::to_string(server.port()), "/private",
        "100", "2000000", "262144", "--token", "tok3n"}));
  for (auto& c : clients) {
    int refused = 0, open = 0;
    for (int i = 0; i < 100; ++i) {
      auto line = c->line(30s);
      ASSERT_TRUE(line);
      if (*line == "reset 7") ++refused;
      if (*line == "open") ++open;
    }
    // Shows that the cap was really reached; without a refusal, a low count of open streams would
    // prove nothing.
    EXPECT_GT(refused, 0);
    EXPECT_LE(open, 4) << "at most the cap's worth of bodies is held";
  }
  EXPECT_TRUE(healthy(server.port()));
  EXPECT_LT(peak_bytes() - before, 24 * core::testing::kMiB) << "75 MiB of unfinished bodies were offered";
}

}  // namespace
}  // namespace core::net
