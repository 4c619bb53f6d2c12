// The local socket client against servers that answer, stay silent, close
// early or never stop answering, and where nothing is served at all.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/net/local_client.hpp"
#include "core/testing/temp_env.hpp"
#include "local_peer.hpp"

namespace core::net {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = LocalFailure::Kind;

// One connection served by a script: the request read to the end of the
// client's writing, the reply written in pieces, then the connection closed,
// or held open until finish().
class ScriptedServer {
 public:
  ScriptedServer(fs::path path, std::vector<std::string> pieces, bool hold)
      : path_(std::move(path)), fd_(testing::listening_socket(path_)) {
    if (fd_ < 0) return;
    thread_ = std::thread([this, pieces = std::move(pieces), hold] {
      const int c = ::accept(fd_, nullptr, nullptr);
      received_ = testing::read_to_end(c);
      for (const auto& p : pieces) {
        if (::send(c, p.data(), p.size(), MSG_NOSIGNAL) < 0) break;
        std::this_thread::sleep_for(2ms);
      }
      std::unique_lock lock(mutex_);
      if (hold) ending_.wait(lock, [this] { return ended_; });
      ::close(c);
    });
  }
  ~ScriptedServer() { finish(); }
  bool listening() const { return fd_ >= 0; }

  // Ends the server; what the client sent.
  std::string finish() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    ending_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    fs::remove(path_);
    return received_;
  }

 private:
  fs::path path_;
  int fd_;
  std::string received_;
  std::mutex mutex_;
  std::condition_variable ending_;
  bool ended_ = false;
  std::thread thread_;
};

using Outcome = std::expected<std::string, LocalFailure>;

std::string shown(const Outcome& o) {
  if (o) return "reply " + *o;
  return "failure " + std::to_string(static_cast<int>(o.error().kind)) + ": " + o.error().message + " [" +
         o.error().received + "] (" + o.error().reason + ")";
}

Outcome failure(Kind kind, std::string message, std::string received = {}, std::string reason = {}) {
  return std::unexpected(LocalFailure{kind, std::move(message), std::move(received), std::move(reason)});
}

TEST(LocalClient, ReadsOneCompleteReplyWithinItsLimits) {
  core::testing::TempDir tmp;
  const fs::path sock = tmp.path() / "s.sock";
  const std::string p = sock.string();
  const std::string reply = R"({"a":"}\"{","b":[[],{}]})";
  const std::string endless = "[" + std::string(400, ' ');
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    bool hold;  // the connection stays open after the pieces
    std::chrono::milliseconds time;
    Outcome outcome;
  };
  const Case cases[] = {
      // Held open after it: the reply ends with its value, not with the close.
      {"a reply in pieces", testing::pieces_of(reply, 2), true, 10s, reply},
      {"a server that never answers", {}, true, 100ms,
       failure(Kind::timed_out, "no complete reply from " + p + " within 100 ms")},
      {"a server that closes early", {R"({"ok":)", "[1"}, false, 10s,
       failure(Kind::closed_early, p + " closed the connection before a complete reply", R"({"ok":[1)")},
      {"a reply that never ends", testing::pieces_of(endless, 50), true, 10s,
       failure(Kind::too_large, "reply from " + p + " larger than 100 bytes")},
  };
  // Each also with a watched pipe that has input from the start: its `ready`
  // runs once and the reply is awaited as without it.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ASSERT_EQ(::write(pipe_fds[1], "x", 1), 1);
  for (const bool watched : {false, true}) {
    for (const auto& c : cases) {
      const std::string what = std::string(c.what) + (watched ? ", watched" : "");
      ScriptedServer server(sock, c.pieces, c.hold);
      ASSERT_TRUE(server.listening()) << what;
      int readied = 0;
      LocalWatch watch{pipe_fds[0], [&] { ++readied; }};
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(shown(local_request(p, R"({"x":[1,"]"]})", {.max_bytes = 100, .time = c.time},
                                    watched ? &watch : nullptr)),
                shown(c.outcome))
          << what;
      EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << what;
      EXPECT_EQ(readied, watched ? 1 : 0) << what;
      EXPECT_EQ(server.finish(), R"({"x":[1,"]"]})") << what;
    }
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(LocalClient, ARequestBeyondWhatTheSocketTakesAtOnceIsSentWholeAndInOrder) {
  core::testing::TempDir tmp;
  const fs::path sock = tmp.path() / "s.sock";
  std::string request = "[";
  for (int i = 0; request.size() < (4u << 20); ++i) request += std::to_string(i) + ',';
  request += "0]";
  ScriptedServer server(sock, {"[1]"}, false);
  ASSERT_TRUE(server.listening());
  EXPECT_EQ(shown(local_request(sock.string(), request, {.max_bytes = 100, .time = 10s})), "reply [1]");
  const std::string received = server.finish();
  EXPECT_EQ(received.size(), request.size());
  EXPECT_TRUE(received == request) << "the request came out of order";
}

TEST(LocalClient, NothingServedSaysWhy) {
  core::testing::TempDir tmp;
  const fs::path stale = tmp.path() / "stale.sock";
  const int fd = testing::listening_socket(stale);
  ASSERT_GE(fd, 0);
  ::close(fd);  // the file stays, nobody serves it
  const std::string missing = (tmp.path() / "absent.sock").string();
  const std::string too_long = "/" + std::string(200, 'a');
  struct Case {
    std::string path;
    Outcome outcome;
  };
  const Case cases[] = {
      {missing,
       failure(Kind::no_socket, "no socket at " + missing + ": No such file or directory", {}, "No such file or directory")},
      {stale.string(), failure(Kind::refused, stale.string() + " refused the connection", {}, "Connection refused")},
      {too_long, failure(Kind::no_socket, "no socket at \"" + too_long + "\": the path is empty or too long", {},
                         "File name too long")},
      {"", failure(Kind::no_socket, "no socket at \"\": the path is empty or too long", {}, "No such file or directory")},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(local_request(c.path, "{}")), shown(c.outcome)) << c.path;
}

}  // namespace
}  // namespace core::net
