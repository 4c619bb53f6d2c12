// The local socket server: a request read to the end of its JSON value
// however it is cut, its size cap and time limit, the connection cap, the
// socket file's mode and peers of another user.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <future>
#include <mutex>
#include <optional>
#include <regex>

#include "core/net/local_server.hpp"
#include "core/testing/debug_log.hpp"
#include "core/testing/temp_env.hpp"
#include "local_peer.hpp"
#include "server_harness.hpp"

namespace core::net {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::exchange;
using testing::pieces_of;

// Long enough for a request written a byte at a time on a loaded machine.
constexpr LocalLimits kLimits{.max_bytes = 200, .time = 1000ms};

// Answers what it got, or why it got nothing.
void echo(Result<std::string> request, LocalReplier reply) {
  reply(request ? "got " + *request : "error " + request.error().message());
}

class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(log_.installed()); }
  core::testing::DebugLog log_{"localtest"};

  LocalServer start(LocalHandler handler, LocalServerOptions options = {}) {
    options.label = "test socket";
    options.log_target = "localtest";
    options.limits = kLimits;
    return LocalServer::start(runtime, sock, std::move(handler), std::move(options)).value();
  }

  core::testing::TempDir tmp;
  fs::path sock = tmp.path() / "test.sock";
  Runtime runtime{2};
};

TEST_F(LocalServerTest, ReadsOneJsonValueToItsEndWithinTheLimits) {
  auto server = start(echo);
  // Braces, brackets and escaped quotes inside texts end nothing.
  const std::string tricky = R"( {"a":"}{\"]","b":[{"c":"\\"},"x\\\"}"],"d":{}})";
  const std::string too_big = R"({"v":")" + std::string(300, 'v') + R"("})";
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    bool end_writing;
    std::string reply;
  };
  const Case cases[] = {
      {"one byte per write", pieces_of(tricky, 1), false, "got " + tricky},
      {"three bytes per write", pieces_of(tricky, 3), false, "got " + tricky},
      {"a text alone, its escaped quote no end", pieces_of(R"("a\"b")", 1), false, R"(got "a\"b")"},
      {"a number ends at what follows it", pieces_of("12.5e3 ", 2), false, "got 12.5e3 "},
      {"what cannot start a value is complete at once", {"]"}, false, "got ]"},
      {"over the size cap", pieces_of(too_big, 100), false, "error request larger than 200 bytes"},
      {"closed before the value's end", {R"({"a":)"}, true, R"(got {"a":)"},
      {"closed before a byte", {}, true, ""},
      {"half a request, then silence", {R"({"a":"b",)"}, false, "error request not complete within 1000 ms"},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange(sock, c.pieces, c.end_writing), c.reply) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.what;
  }
}

TEST_F(LocalServerTest, AnswersLaterThroughTheReplier) {
  std::promise<LocalReplier> held;
  auto server = start([&](Result<std::string>, LocalReplier reply) { held.set_value(std::move(reply)); });
  auto reply = std::async(std::launch::async, [&] { return exchange(sock, {"[1]"}); });
  // From a thread of the test's own, after the handler has returned.
  held.get_future().get()("later");
  EXPECT_EQ(reply.get(), "later");
}

TEST_F(LocalServerTest, AReplyBeyondWhatTheSocketTakesAtOnceArrivesWholeAndInOrder) {
  std::string big;
  for (int i = 0; big.size() < (4u << 20); ++i) big += std::to_string(i) + ',';
  auto server = start([&](Result<std::string>, LocalReplier reply) { reply(big); });
  const int fd = testing::connect_to(sock);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::send(fd, "[1]", 3, MSG_NOSIGNAL), 3);
  // Read only once the server has filled the socket and waits to write the rest.
  std::this_thread::sleep_for(50ms);
  const std::string got = testing::read_to_end(fd);
  ::close(fd);
  EXPECT_EQ(got.size(), big.size());
  EXPECT_TRUE(got == big) << "the reply came out of order";
}

TEST_F(LocalServerTest, ConnectionsBeyondTheCapAreClosedAndLoggedOnce) {
  testing::CapturedOutput output;
  std::mutex m;
  std::optional<LocalReplier> held;  // the first request's, until released
  bool released = false;
  std::promise<void> first_in;
  auto server = start(
      [&](Result<std::string>, LocalReplier reply) {
        std::unique_lock lock(m);
        if (released) return reply("again");
        held = std::move(reply);
        first_in.set_value();
      },
      {.max_connections = 1, .log_interval = std::chrono::minutes(1)});
  auto first = std::async(std::launch::async, [&] { return exchange(sock, {"[1]"}); });
  first_in.get_future().wait();
  EXPECT_EQ(exchange(sock, {"[2]"}), "");
  EXPECT_EQ(exchange(sock, {"[3]"}), "");
  LocalReplier reply;
  {
    std::lock_guard lock(m);
    released = true;
    reply = std::move(*held);
    held.reset();
  }
  reply("done");
  reply = nullptr;  // the connection's place goes with the last hold on it
  EXPECT_EQ(first.get(), "done");
  output.restore();
  const std::string log = output.out() + output.err();
  const std::regex refused("test socket refused a connection: 1 connections open, the most allowed\n");
  EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), refused), std::sregex_iterator()), 1) << log;

  // The freed place is taken again, once the first connection is wholly gone.
  std::string again;
  for (int i = 0; i < 500 && again.empty(); ++i) {
    again = exchange(sock, {"[4]"});
    if (again.empty()) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(again, "again");
}

TEST_F(LocalServerTest, RunningOutOfDescriptorsPausesAcceptingWithOneLineAndServingResumes) {
  testing::CapturedOutput output;
  Runtime one{1};
  auto server =
      LocalServer::start(one, sock, echo, {.label = "test socket", .log_target = "localtest", .limits = kLimits});
  ASSERT_TRUE(server);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const auto open_now = static_cast<rlim_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
  rlimit low = saved;
  low.rlim_cur = open_now + 10;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // The clients take every descriptor left while the server's one thread
  // is held, so that it finds their connections waiting and none to take
  // them with (the few it takes wait for requests that never come).
  std::promise<void> connected;
  one.post([held = connected.get_future().share()] { held.wait(); });
  std::vector<int> peers;
  for (int fd; peers.size() < 40 && (fd = testing::connect_to(sock)) >= 0;) peers.push_back(fd);
  connected.set_value();
  std::this_thread::sleep_for(100ms);  // several attempts to accept, one line
  for (int fd : peers) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  std::string answer;
  for (int i = 0; i < 200 && answer != "got [5]"; ++i) {
    answer = exchange(sock, {"[5]"});
    if (answer != "got [5]") std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(answer, "got [5]");
  output.restore();
  const std::string log = output.out() + output.err();
  const std::regex shortage("test socket accept: Too many open files; new connections wait until descriptors are free\n");
  EXPECT_FALSE(peers.empty());
  EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), shortage), std::sregex_iterator()), 1) << log;
}

TEST_F(LocalServerTest, TheSocketIsOwnerOnlyWhateverTheMaskAndReplacesAStaleFile) {
  {
    const int stale = testing::listening_socket(sock);
    ASSERT_GE(stale, 0);
    ::close(stale);
  }
  const mode_t old = ::umask(0);
  auto server = start(echo);
  ::umask(old);
  EXPECT_EQ(core::testing::file_mode(sock), 0600u);
  EXPECT_EQ(exchange(sock, {"{}"}), "got {}");
}

TEST_F(LocalServerTest, ABindThatFailsSaysWhy) {
  const fs::path too_long = tmp.path() / std::string(120, 'a');
  const std::pair<fs::path, std::string> cases[] = {
      {tmp.path() / "missing" / "x.sock", "No such file or directory"},
      {too_long, "socket path too long: " + too_long.string()},
  };
  for (const auto& [path, error] : cases) {
    auto server = LocalServer::start(runtime, path, echo, {});
    ASSERT_FALSE(server) << path;
    EXPECT_EQ(server.error().message(), error);
  }
}

// What a peer running as `uid` reads from the socket after sending a request.
std::string reply_to_user(const fs::path& sock, uid_t uid) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    const std::string reply = exchange(sock, {"{}"});
    (void)!::write(out[1], reply.data(), reply.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string reply;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? reply : "the peer could not run";
}

TEST_F(LocalServerTest, APeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  for (const std::string refusal : {"go away", ""}) {
    auto server = start(echo, {.refusal = refusal});
    // Open the way through the file system so that only the peer check stands.
    fs::permissions(tmp.path(), fs::perms::all);
    fs::permissions(sock, fs::perms::all);
    EXPECT_EQ(reply_to_user(sock, 65534), refusal);
    EXPECT_EQ(exchange(sock, {"{}"}), "got {}");  // this user still gets through
  }
}

}  // namespace
}  // namespace core::net
