/*
 * Runs a child to its end in one poll loop that feeds its input and collects both outputs
 * together. Each pass polls the pipes still open, and drain() moves what they hold into a Sink;
 * closing a descriptor is what takes it out of the loop. The exit status is normally waited for
 * after the loop, since a child blocked on a full pipe could not exit. If the time limit passes
 * first, the group is stopped inside the loop instead.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/proc/pipe_io.hpp"
#include "core/proc/process.hpp"

namespace core::proc {
namespace {

// One captured stream: kept whole, or handed to a sink line by line.
struct Sink {
  // Both references point into run()'s result and its options, which must outlive the Sink.
  std::string& whole;
  const LineSink& lines;
  LineBuffer pending;

  void take(std::string_view bytes) {
    if (!lines) {
      whole.append(bytes);
      return;
    }
    pending.append(bytes);
    while (auto line = pending.next()) lines(*line);
  }
  void finish() {
    if (!lines) return;
    if (std::string rest = pending.rest(); !rest.empty()) lines(rest);
  }
};

// Reads what `fd` has now; closes it at its end.
void drain(Fd& fd, Sink& sink) {
  // Reads until EAGAIN, so `fd` must be non-blocking, or this would hang while the other streams
  // wait.
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n > 0) {
      sink.take({buf, static_cast<size_t>(n)});
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) fd.reset();
    return;
  }
}

}  // namespace

Result<Completed> run(const Options& options) {
  auto started = Process::start(options);
  if (!started) return std::unexpected(started.error());
  Process& p = *started;
  Completed done;
  Sink out{done.out, options.on_out_line, {}};
  Sink err{done.err, options.on_err_line, {}};
  std::string_view input = options.input == Input::text ? std::string_view(options.input_text) : std::string_view();
  // With no text to send, Input::pipe included, the child sees the end of its input at once.
  if (input.empty()) p.close_input();

  bool stopped = false;
  while (p.out_.valid() || p.err_.valid() || p.in_.valid()) {
    std::vector<pollfd> fds;
    if (p.out_.valid()) fds.push_back({p.out_.get(), POLLIN, 0});
    if (p.err_.valid()) fds.push_back({p.err_.get(), POLLIN, 0});
    // in_ is closed as soon as the text is used up; an idle pipe with room would make every poll
    // return immediately.
    if (p.in_.valid()) fds.push_back({p.in_.get(), POLLOUT, 0});
    int wait_ms = -1;
    if (p.limit_ && !stopped) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*p.limit_ - Clock::now());
      if (left.count() <= 0) {
        // Its group is dead now; read what it left, but no longer wait on
        // descriptors that something outside the group may still hold.
        done.status = p.child_.stop(p.grace_);
        done.status.timed_out = true;
        stopped = true;
      }
      wait_ms = static_cast<int>(std::max<long long>(0, left.count()));
    }
    if (stopped) {
      if (p.out_.valid()) drain(p.out_, out);
      if (p.err_.valid()) drain(p.err_, err);
      break;
    }
    if (::poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR) break;
    for (const auto& f : fds) {
      // A hang-up or error counts too: the read or write below then meets it and closes the
      // descriptor.
      if (f.revents == 0) continue;
      if (f.fd == p.in_.get()) {
        const ssize_t n = write_quietly(f.fd, input);
        if (n > 0) input.remove_prefix(static_cast<size_t>(n));
        // A child that stops reading is no failure of run(): the rest of the text is dropped and
        // its output is still collected.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) p.close_input();
      } else if (f.fd == p.out_.get()) {
        drain(p.out_, out);
      } else if (f.fd == p.err_.get()) {
        drain(p.err_, err);
      }
    }
  }
  out.finish();
  err.finish();
  p.close_input();
  // The child may have closed its outputs and still be running, so the time limit applies here
  // too. After a stop it is already reaped, and wait() would return a blank status over the real
  // one.
  if (!stopped) done.status = p.wait();
  return done;
}

}  // namespace core::proc
