// The listener: its log lines, a port already taken, clients that never
// finish a handshake, plain HTTP sent to the TLS port, and the threads that
// serve its connections.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "core/testing/debug_log.hpp"
#include "core/testing/raw_peer.hpp"
#include "server_harness.hpp"

namespace core::net {
namespace {

using testing::Call;
using testing::Protocol;

Router hello_router() {
  RouteSet set;
  set.route("GET", "/", [](Request&) { return Response::text(200, "hello"); });
  Router router;
  router.join(std::move(set));
  return router;
}

// Debug lines of the test target are shown.
class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(log_.installed()); }
  core::testing::DebugLog log_{"nettest"};
};

// A TCP connection that sends nothing.
struct SilentClient : core::testing::RawPeer {
  explicit SilentClient(std::uint16_t port) : RawPeer(port, false) {}
  bool connected() const { return ready(); }
};

ListenerOptions options(std::string prefix, std::chrono::milliseconds handshake = std::chrono::seconds(10)) {
  ListenerOptions o;
  o.address = "127.0.0.1";
  o.log_target = "nettest";
  o.label = "Events API";
  o.log_prefix = std::move(prefix);
  o.limits.handshake = handshake;
  return o;
}

TEST_F(ListenerTest, LogsListeningAndRefusesATakenPort) {
  testing::CapturedOutput output;
  Runtime runtime(2);
  auto router = std::make_shared<const Router>(hello_router());
  auto first = Listener::start(runtime, options("[pellmoor] "), testing::test_tls_context(), router);
  ASSERT_TRUE(first);
  const std::string port = std::to_string(first->port());

  ListenerOptions again = options("[hub] ");
  again.port = first->port();
  auto second = Listener::start(runtime, again, testing::test_tls_context(), router);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "Events API bind 127.0.0.1:" + port);

  // Progress on standard output, failures on standard error.
  std::string out = output.out(), err = output.err();
  output.restore();
  EXPECT_NE(out.find("[pellmoor] Events API listening on https://127.0.0.1:" + port + "\n"), std::string::npos) << out;
  EXPECT_NE(err.find("[hub] Events API bind 127.0.0.1:" + port + ": Address already in use\n"), std::string::npos) << err;
  // The first listener still serves.
  EXPECT_EQ(testing::call(Protocol::http1, first->port(), Call{}).body, "hello");
}

TEST_F(ListenerTest, StopEndsAccepting) {
  Runtime runtime(1);
  auto listener = Listener::start(runtime, options("[pellmoor] "), testing::test_tls_context(),
                                  std::make_shared<const Router>(hello_router()));
  ASSERT_TRUE(listener);
  EXPECT_EQ(testing::call(Protocol::http1, listener->port(), Call{}).body, "hello");
  listener->stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(SilentClient(listener->port()).connected());
}

TEST_F(ListenerTest, PlainHttpFailsTheHandshakeAndServingGoesOn) {
  testing::CapturedOutput output;
  testing::TestServer server(hello_router(), options("[pellmoor] "));
  auto plain = testing::run({"curl", "-s", "--max-time", "10", "http://127.0.0.1:" + std::to_string(server.port()) + "/"});
  EXPECT_NE(plain.exit, 0);
  EXPECT_EQ(plain.out, "");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::regex line(R"(\[pellmoor\] Events API TLS handshake from 127\.0\.0\.1:\d+: \S.*\n)");
  std::string log = output.out();
  EXPECT_TRUE(std::regex_search(log, line)) << log;
  for (auto protocol : {Protocol::http1, Protocol::http2})
    EXPECT_EQ(testing::call(protocol, server.port(), Call{}).body, "hello") << testing::name(protocol);

  // The line is at debug level: at info it is not shown.
  ::setenv("BELMORIX_LOG", "nettest=info", 1);
  ASSERT_TRUE(core::log::init("nettest"));
  testing::CapturedOutput quiet;
  testing::run({"curl", "-s", "--max-time", "10", "http://127.0.0.1:" + std::to_string(server.port()) + "/"});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string shown = quiet.out() + quiet.err();
  quiet.restore();
  output.restore();
  EXPECT_FALSE(std::regex_search(shown, line)) << shown;
}

TEST_F(ListenerTest, StalledHandshakeHoldsUpNobody) {
  testing::TestServer server(hello_router(), options("[pellmoor] "), 1);
  std::vector<std::unique_ptr<SilentClient>> stalled;
  for (int i = 0; i < 5; ++i) {
    stalled.push_back(std::make_unique<SilentClient>(server.port()));
    ASSERT_TRUE(stalled.back()->connected());
  }
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(testing::call(Protocol::http1, server.port(), Call{}).body, "hello");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_FALSE(stalled.front()->closed_within(std::chrono::milliseconds(0)));
}

TEST_F(ListenerTest, HandshakeTimeLimitClosesTheConnection) {
  testing::CapturedOutput output;
  testing::TestServer server(hello_router(), options("[pellmoor] ", std::chrono::milliseconds(300)));
  SilentClient silent(server.port());
  ASSERT_TRUE(silent.connected());
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(silent.closed_within(std::chrono::seconds(5)));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string log = output.out();
  output.restore();
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(\[pellmoor\] Events API TLS handshake from 127\.0\.0\.1:\d+: .*timeout)")))
      << log;
}

// One client's requests, one after another on a kept-alive connection, are
// all served by the thread that took the connection (handing a request to
// another processor cost more than serving it); new connections take the
// threads in turn.
TEST_F(ListenerTest, AConnectionKeepsItsThreadAndConnectionsTakeTheThreadsInTurn) {
  std::mutex mutex;
  std::map<std::string, std::set<std::thread::id>> threads_of;  // by client address
  RouteSet set;
  set.route("GET", "/", [&](Request& req) {
    std::lock_guard lock(mutex);
    threads_of[req.peer].insert(std::this_thread::get_id());
    return Response::text(200, "hello");
  });
  Router router;
  router.join(std::move(set));
  constexpr unsigned kThreads = 4;
  testing::TestServer server(std::move(router), options("[pellmoor] "), kThreads);
  const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
  for (unsigned client = 0; client < kThreads; ++client) {
    // curl takes its URLs over one connection.
    std::vector<std::string> argv = {"curl", "-sk", "--http1.1", "--max-time", "20"};
    std::string expected;
    for (int i = 0; i < 20; ++i) {
      argv.push_back(url);
      expected += "hello";
    }
    ASSERT_EQ(testing::run(argv).out, expected);
  }
  std::lock_guard lock(mutex);
  ASSERT_EQ(threads_of.size(), kThreads);
  std::set<std::thread::id> all;
  for (const auto& [peer, threads] : threads_of) {
    EXPECT_EQ(threads.size(), 1u) << peer;
    all.insert(threads.begin(), threads.end());
  }
  EXPECT_EQ(all.size(), kThreads);
}

// A listener that fills its threads: connections take a thread four at a
// time before the next thread gets any, and a kept-alive one keeps its thread.
TEST_F(ListenerTest, AConnectionKeepsItsThreadAndConnectionsFillTheThreadsFourAtATime) {
  constexpr unsigned kThreads = 4;
  constexpr std::size_t kTogether = 8;
  std::mutex mutex;
  std::map<std::string, std::set<std::thread::id>> threads_of;  // by client address
  bool hold = true;  // until kTogether clients are connected at once
  std::vector<Responder> held;
  RouteSet set;
  set.route_async("GET", "/", [&](Request req, Responder respond) {
    std::vector<Responder> answer;
    {
      std::lock_guard lock(mutex);
      threads_of[req.peer].insert(std::this_thread::get_id());
      held.push_back(std::move(respond));
      if (!hold || threads_of.size() >= kTogether) answer.swap(held);
    }
    for (auto& r : answer) r(Response::text(200, "hello"));
  });
  Router router;
  router.join(std::move(set));
  auto filling = options("[pellmoor] ");
  filling.fill_threads = true;
  testing::TestServer server(std::move(router), filling, kThreads);
  const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
  auto hellos = [](std::size_t n) {
    std::string all;
    for (std::size_t i = 0; i < n; ++i) all += "hello";
    return all;
  };

  // curl -Z opens a connection per URL at once.
  std::vector<std::string> together = {"curl", "-sk", "--http1.1", "--max-time", "20", "-Z", "--parallel-immediate"};
  for (std::size_t i = 0; i < kTogether; ++i) together.push_back(url);
  ASSERT_EQ(testing::run(together).out, hellos(kTogether));
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(threads_of.size(), kTogether);
    std::map<std::thread::id, int> clients_of;
    for (const auto& [peer, threads] : threads_of) {
      ASSERT_EQ(threads.size(), 1u) << peer;
      ++clients_of[*threads.begin()];
    }
    EXPECT_EQ(clients_of.size(), 2u);
    for (const auto& [thread, clients] : clients_of) EXPECT_EQ(clients, 4);
    threads_of.clear();
    hold = false;
  }

  // Without -Z, curl takes its URLs over one connection.
  std::vector<std::string> one_after_another = {"curl", "-sk", "--http1.1", "--max-time", "20"};
  for (int i = 0; i < 20; ++i) one_after_another.push_back(url);
  ASSERT_EQ(testing::run(one_after_another).out, hellos(20));
  std::lock_guard lock(mutex);
  ASSERT_EQ(threads_of.size(), 1u);
  EXPECT_EQ(threads_of.begin()->second.size(), 1u);
}

}  // namespace
}  // namespace core::net
