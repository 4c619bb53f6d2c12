// lockmere-mcp: MCP on standard input and output for AI agents; every tool
// call becomes one request on the vault's mcp.sock. Standard output carries
// only MCP; the start and stop lines go to standard error.

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "core/base/json_reader.hpp"
#include "core/net/local_client.hpp"
#include "core/net/scheduling.hpp"
#include "core/shell/executor.hpp"
#include "vault-mcp/jsonrpc.hpp"
#include "vault-mcp/line_reader.hpp"

namespace {

// When the input closes, calls still running get this long to write their
// answers, so a client that closes its input right after its last request
// still hears a vault that answers in milliseconds. The rest are abandoned:
// the exit never waits out the time limit of a vault that does not answer.
constexpr std::chrono::milliseconds kLastAnswersGrace{1000};

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// Standard output, one whole message at a time; silent once closed, so a call
// abandoned at the exit never writes after the stop line.
class Output {
 public:
  void write(const std::string& message) {
    std::lock_guard lock(mutex_);
    if (!closed_) std::cout << message << '\n' << std::flush;
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }

 private:
  std::mutex mutex_;
  bool closed_ = false;
};

// The calls posted and not yet answered.
class InFlight {
 public:
  void begin() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void end() {
    {
      std::lock_guard lock(mutex_);
      --count_;
    }
    idle_.notify_all();
  }
  bool idle() {
    std::lock_guard lock(mutex_);
    return count_ == 0;
  }
  bool wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t count_ = 0;
};

// The next line that is not blank, without a trailing carriage return.
std::optional<core::Result<std::string>> next_line(lockmere_mcp::LineReader& input) {
  while (auto line = input.next()) {
    if (!*line) return line;
    std::string& text = **line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") != std::string::npos) return line;
  }
  return std::nullopt;
}

// The reading of the input, which moves from thread to thread (read_lines).
struct Session {
  lockmere_mcp::LineReader& input;
  Output& out;
  InFlight& calls;
  core::shell::TaskPool& pool;
  std::mutex mutex;
  std::condition_variable ended_cv;
  bool ended = false;
};

// Answers the lines until the input ends. What needs no vault is answered
// at once, so a slow vault never holds up a ping. A tool call that comes
// while no other is under way is made right here, on the reading thread:
// handing each call to a worker cost a thread wake-up per call. Should more
// input arrive before the vault answers, the reading moves on to a worker
// and this thread only finishes its call. A call that comes while others
// are under way goes to a worker.
void read_lines(Session& s) {
  while (auto line = next_line(s.input)) {
    if (!*line) {
      s.out.write(lockmere_mcp::answer_unread(line->error()));
      continue;
    }
    // Read once, here: the one who answers works from what was read.
    auto read = core::json::parse_strict(**line);
    if (!lockmere_mcp::reaches_vault(read)) {
      if (auto reply = lockmere_mcp::answer(read)) s.out.write(*reply);
      continue;
    }
    const bool here = s.calls.idle() && !s.input.buffered();
    s.calls.begin();
    if (!here) {
      s.pool.post([&s, read = std::move(read)] {
        if (auto reply = lockmere_mcp::answer(read)) s.out.write(*reply);
        s.calls.end();
      });
      continue;
    }
    bool moved = false;
    core::net::LocalWatch more_input{STDIN_FILENO, [&] {
                                       moved = true;
                                       s.pool.post([&s] { read_lines(s); });
                                     }};
    {
      const lockmere_mcp::WatchWhileWaiting watching(more_input);
      if (auto reply = lockmere_mcp::answer(read)) s.out.write(*reply);
    }
    s.calls.end();
    if (moved) return;
  }
  std::lock_guard lock(s.mutex);
  s.ended = true;
  s.ended_cv.notify_all();  // under the lock: the session goes as soon as its owner sees the end
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);  // a client gone away is noticed on its closed input
  std::ios::sync_with_stdio(false);
  // Every thread of it lets the vault's answer, and the client's line, wake
  // it without taking the processor from the writer before that one is done
  // with its step; failing, it runs as scheduled by default.
  (void)core::net::run_behind_waker();
  say("Lockmere MCP server starting...");

  Output out;
  lockmere_mcp::LineReader input(STDIN_FILENO, lockmere_mcp::kMaxLineBytes);
  for (bool started = false; !started;) {
    const auto line = next_line(input);
    if (!line) {
      say("Failed to start MCP server: connection closed: initialize request");
      return 1;
    }
    auto opening = *line ? lockmere_mcp::answer_opening(**line) : std::unexpected(line->error());
    if (!opening) {
      say("Failed to start MCP server: " + opening.error().message());
      return 1;
    }
    out.write(opening->reply);
    started = opening->started;
  }

  // Four calls side by side, and the reading; this thread only waits for
  // the end of the input, so it can leave calls stuck on a vault behind.
  core::shell::TaskPool pool(5);
  InFlight calls;
  Session session{input, out, calls, pool};
  pool.post([&session] { read_lines(session); });
  {
    std::unique_lock lock(session.mutex);
    session.ended_cv.wait(lock, [&] { return session.ended; });
  }
  const bool answered = calls.wait_idle(kLastAnswersGrace);
  out.close();
  say("Lockmere MCP server stopped.");
  // Joining the workers would wait on the vault they are stuck on.
  if (!answered) std::_Exit(0);
  return 0;
}
