/*
 * Starts a child with its standard streams wired up, then lets the caller write to it, read its
 * lines and wait for it. start() makes the pipes, spawns, and keeps the parent's ends; read_line()
 * collects bytes in out_lines_ until a line is whole. Both public waits go through wait_until(),
 * which also enforces the time limit: it is checked during a wait, not by a timer of its own.
 */
#include "core/proc/process.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/proc/pipe_io.hpp"
#include "core/proc/spawn.hpp"

namespace core::proc {
namespace {

// An absent time means no limit, so it loses to one that is present.
std::optional<Clock::time_point> earlier(std::optional<Clock::time_point> a, std::optional<Clock::time_point> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

Result<Process> Process::start(const Options& options) {
  if (options.out == Output::merge) return fail("cannot start a process: standard output cannot be merged into itself");
  Process p;
  StdFds fds;
  // The child's ends close when start() returns. A write end kept open here would stop the parent
  // from ever seeing the end of the output.
  Fd child_in, child_out, child_err;
  if (options.input == Input::pipe || options.input == Input::text) {
    auto pipe = make_pipe(false, true);
    if (!pipe) return std::unexpected(pipe.error());
    child_in = std::move(pipe->read);
    p.in_ = std::move(pipe->write);
    fds.in = child_in.get();
  } else if (options.input == Input::inherit) {
    fds.in = kInherit;
  }
  // Output::inherit leaves `slot` at its StdFds default; Output::merge never gets here.
  auto place_output = [](Output mode, Fd& ours, Fd& theirs, int& slot) -> Status {
    if (mode == Output::discard) slot = kDevNull;
    if (mode != Output::capture) return {};
    auto pipe = make_pipe(true, false);
    if (!pipe) return std::unexpected(pipe.error());
    ours = std::move(pipe->read);
    theirs = std::move(pipe->write);
    slot = theirs.get();
    return {};
  };
  if (auto ok = place_output(options.out, p.out_, child_out, fds.out); !ok) return std::unexpected(ok.error());
  if (options.err == Output::merge) fds.err = 1;  // applied after fd 1 is in place
  else if (auto ok = place_output(options.err, p.err_, child_err, fds.err); !ok) return std::unexpected(ok.error());

  auto child = spawn(options, fds);
  if (!child) return std::unexpected(child.error());
  p.child_ = std::move(*child);
  if (options.time_limit) p.limit_ = Clock::now() + *options.time_limit;
  p.grace_ = options.grace;
  return p;
}

Status Process::write(std::string_view bytes, std::chrono::milliseconds timeout) {
  return write_all(in_.get(), bytes, Clock::now() + timeout);
}

std::optional<std::string> Process::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Buffered lines go first, even with a zero timeout. Output "ab\ncd" followed by its end gives
    // "ab", then "cd", then none; on a timeout an unfinished "cd" stays buffered for the next
    // call.
    if (auto line = out_lines_.next()) return line;
    if (!out_.valid()) {
      std::string rest = out_lines_.rest();
      if (rest.empty()) return std::nullopt;
      return rest;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(out_.get(), buf, sizeof buf);
    if (n > 0) out_lines_.append({buf, static_cast<size_t>(n)});
    else if (n == 0 || (errno != EAGAIN && errno != EINTR)) out_.reset();
  }
}

std::optional<ExitStatus> Process::wait_until(std::optional<Clock::time_point> deadline) {
  if (auto status = child_.wait_until(earlier(deadline, limit_))) return status;
  // None here means the caller's deadline came first or the child was already reaped. With a 10 s
  // limit, a 2 s wait begun at the start returns none and leaves the child alone, while a 20 s
  // wait stops it at 10 s and may then last up to grace_ longer.
  if (!limit_ || Clock::now() < *limit_ || !child_.running()) return std::nullopt;
  ExitStatus status = child_.stop(grace_);
  status.timed_out = true;
  return status;
}

std::optional<ExitStatus> Process::wait(std::chrono::milliseconds timeout) {
  return wait_until(Clock::now() + timeout);
}

ExitStatus Process::wait() {
  if (auto status = wait_until(std::nullopt)) return *status;
  return {};  // already reaped by an earlier wait
}

void Process::leave_running() && {
  // The child sees the end of its input, and writing to a captured stream from now on gives it a
  // broken pipe.
  in_.reset();
  out_.reset();
  err_.reset();
  std::move(child_).leave_running();
}

}  // namespace core::proc
