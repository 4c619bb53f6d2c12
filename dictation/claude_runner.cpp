/*
 * Runs the command-line tool as a child process and turns its two output streams into window
 * events. A run finds the tool, spawns it with both streams on pipes, lists it in the shared
 * state, and reads standard output on the calling thread while a second thread reads standard
 * error. Once both readers are done it waits for the exit, delists the child and only then reaps
 * it. That order lets an interrupt from another thread signal whatever is listed, under the same
 * lock.
 */
#include "dictation/claude_runner.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "core/base/log.hpp"
#include "core/base/trim.hpp"
#include "core/base/utf8.hpp"
#include "core/proc/line_buffer.hpp"
#include "core/proc/pipe_io.hpp"
#include "core/proc/process.hpp"
#include "core/proc/spawn.hpp"

namespace murmelle::claude {
namespace {

const core::log::Logger& runner_log() {
  static const core::log::Logger logger("murmelle_lib::claude::runner");
  return logger;
}

constexpr std::string_view kFixedSearchPath = "/usr/local/bin:/opt/homebrew/bin:/home/linuxbrew/.linuxbrew/bin:/usr/bin:/bin";
constexpr std::size_t kPumpBuffer = 8 * 1024;
// Bounds the `which` lookup, so that a hanging one cannot hold up a run for good.
constexpr std::chrono::seconds kWhichLimit{10};

// In double quotes, with quotes, backslashes and control characters escaped.
std::string quoted_for_log(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

enum class Stream { out, err };

// Reads one of the child's streams line by line until it ends, fails, or
// holds a line that is not UTF-8; then closes it, so the child's further
// writes to it fail.
void pump(core::proc::Fd fd, Stream stream, core::shell::EventEmitter& events) {
  core::proc::LineBuffer lines;
  // Answers false only for a line that is not UTF-8, which makes the read loop give up the stream.
  auto forward = [&](std::string line) {
    // The line buffer may leave the carriage return of a CRLF ending; it is not part of the text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!core::valid_utf8(line)) return false;
    std::string shown = strip_ansi(line);
    // Blank lines of standard output are kept, as they belong to the answer's layout; those of
    // standard error are dropped.
    if (stream == Stream::out || !core::trim_ascii_space(shown).empty()) events.emit("claude-output-chunk", shown);
    return true;
  };
  char buf[kPumpBuffer];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    // A signal that interrupts the read is not the end of the stream.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    lines.append({buf, static_cast<std::size_t>(n)});
    while (auto line = lines.next())
      if (!forward(std::move(*line))) return;
  }
  // Output that ends without a newline leaves its last line here, and it is forwarded like the
  // others.
  if (std::string rest = lines.rest(); !rest.empty()) forward(std::move(rest));
}

// Until the leader has exited, leaving it unreaped so that its group can
// still be signalled meanwhile.
void await_exit(const core::proc::Child& child) {
  while (!child.exited_unreaped()) {
    if (child.exit_fd() >= 0) {
      // Sleeps until the exit descriptor becomes readable. The loop then asks again, so a poll
      // that returns early does no harm.
      pollfd p{child.exit_fd(), POLLIN, 0};
      ::poll(&p, 1, -1);
    } else {
      // Without an exit descriptor the child is looked at every 10 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

core::Result<std::string> run_directory(const std::string& working_dir) {
  if (!working_dir.empty()) return working_dir;
  std::error_code ec;
  auto here = std::filesystem::current_path(ec);
  if (ec) return core::fail(ec.message());
  return here.string();
}

}  // namespace

std::vector<std::string> claude_candidates() {
  return {"/usr/local/bin/claude", "/opt/homebrew/bin/claude", "/home/linuxbrew/.linuxbrew/bin/claude"};
}

std::optional<std::string> locate_claude(const std::vector<std::string>& candidates) {
  for (const auto& path : candidates) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) return path;
  }
  auto which = core::proc::run({.argv = {"which", "claude"}, .err = core::proc::Output::discard, .time_limit = kWhichLimit});
  // Only a failure to run counts here; when `which` finds nothing, its empty output gives the same
  // answer below.
  if (!which) return std::nullopt;
  std::string found(core::trim_ascii_space(core::utf8_lossy(which->out)));
  if (found.empty()) return std::nullopt;
  return found;
}

std::string strip_ansi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // "ESC[1;32mok ESC[0m" loses both sequences and keeps "ok ". A sequence that is cut short or
    // has another character among its digits, as in "ESC[?25l", does not match, and its bytes are
    // copied as ordinary text.
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == ';')) ++j;
      if (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j])) &&
          static_cast<unsigned char>(text[j]) < 0x80) {
        i = j + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::string claude_search_path() {
  const char* own = std::getenv("PATH");
  // The fixed directories come first, so a program found there wins over one of the same name in
  // the inherited PATH.
  std::string path(kFixedSearchPath);
  path += ':';
  if (own && core::valid_utf8(own)) path += own;
  return path;
}

core::Status run_claude(const std::string& prompt, const std::string& working_dir, AppState& state,
                        const std::vector<std::string>& candidates) {
  auto tool = locate_claude(candidates);
  if (!tool) return core::fail(std::string(kClaudeNotFound));
  runner_log().info("Spawning claude: {} -p {} in {}", quoted_for_log(*tool), quoted_for_log(prompt),
                    quoted_for_log(working_dir));

  // Resolved before any pipe or process exists, so a failure here leaves nothing to undo.
  auto directory = run_directory(working_dir);
  if (!directory) return std::unexpected(directory.error());
  core::proc::Options options{.argv = {*tool, "-p", prompt, "--dangerously-skip-permissions"}};
  // Asks for output without colour; strip_ansi() removes the sequences that still come.
  options.env_add = {{"PATH", claude_search_path()}, {"FORCE_COLOR", "0"}, {"NO_COLOR", "1"}};
  options.env_remove = {"CLAUDECODE"};
  options.working_dir = *directory;

  auto out = core::proc::make_pipe(false, false);
  if (!out) return std::unexpected(out.error());
  auto err = core::proc::make_pipe(false, false);
  if (!err) return std::unexpected(err.error());
  auto started = core::proc::spawn(options, {.in = core::proc::kDevNull, .out = out->write.get(), .err = err->write.get()});
  // This process must drop its write ends, or the readers would never see end of file after the
  // child exits. It happens before the start is checked, so it holds for a failed spawn too.
  out->write.reset();
  err->write.reset();
  if (!started) return std::unexpected(started.error());
  auto child = std::make_shared<core::proc::Child>(std::move(*started));
  {
    std::lock_guard lock(state.claude_process->mutex);
    // From here an interrupt can reach the child. The list shares ownership, and several runs can
    // be in it at once.
    state.claude_process->value.push_back(child);
  }

  auto& events = *state.events;
  std::thread err_pump;
  try {
    // The thread borrows `events` by reference, which is sound because it is joined before this
    // function returns.
    err_pump = std::thread([fd = std::move(err->read), &events]() mutable { pump(std::move(fd), Stream::err, events); });
  } catch (const std::system_error&) {
    // No thread for the second stream: it is let go, so the child's writes
    // to it fail rather than fill the pipe.
  }
  // Both streams are drained at the same time: read one after the other, a child filling the
  // second pipe would block and never end the first.
  pump(std::move(out->read), Stream::out, events);
  if (err_pump.joinable()) err_pump.join();

  // Both streams can end while the child still runs, so their end does not stand for its exit.
  await_exit(*child);
  {
    std::lock_guard lock(state.claude_process->mutex);
    auto& runs = state.claude_process->value;
    // Removed while still unreaped: after reaping, the system may give its process id to another
    // process, and a listed child could then misdirect a signal.
    runs.erase(std::remove(runs.begin(), runs.end(), child), runs.end());
  }
  (void)child->wait_until(std::nullopt);
  events.emit("claude-output-complete", nullptr);
  runner_log().info("Claude process completed");
  return {};
}

void interrupt_claude_runs(AppState& state) {
  std::lock_guard lock(state.claude_process->mutex);
  // The lock is held across the signals, so no run can delist and reap its child in between. The
  // list is left alone; each run removes its own entry.
  for (const auto& child : state.claude_process->value) (void)child->signal(SIGTERM);
}

}  // namespace murmelle::claude
