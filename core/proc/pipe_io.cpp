/*
 * Makes close-on-exec pipes and writes to them so that a vanished reader shows up as an error.
 * write_all() polls for room, then writes through write_quietly(), which runs write(2) inside
 * with_sigpipe_held(); errno comes back up unchanged and decides between another try and failure.
 * A blocking descriptor would defeat the deadline, as one large write could sit past it.
 */
#include "core/proc/pipe_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace core::proc {

Result<Pipe> make_pipe(bool nonblocking_read, bool nonblocking_write) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
  Pipe p{Fd(fds[0]), Fd(fds[1])};
  // F_SETFL sets status flags, so close-on-exec, a descriptor flag, survives it. The two ends have
  // separate status flags: the child's end stays blocking.
  if (nonblocking_read) ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  if (nonblocking_write) ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  return p;
}

ssize_t with_sigpipe_held(const std::function<ssize_t()>& write) {
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  // Pending SIGPIPEs do not queue, so one that was there before the write must be left in place.
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  const ssize_t n = write();
  const int saved = errno;
  if (n <= 0 && !was_pending) {
    // Take back the SIGPIPE this write raised, so it never reaches the program
    // (with none raised, the wait answers at once).
    timespec now{0, 0};
    sigtimedwait(&pipe_only, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return n;
}

ssize_t write_quietly(int fd, std::string_view bytes) {
  return with_sigpipe_held([&] { return ::write(fd, bytes.data(), bytes.size()); });
}

Status write_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (fd < 0) return fail("standard input of the process is closed");
    // Rounded up: 0.3 ms left polls for 1 ms, where 0 would spin until the deadline.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return fail("the process took no more input within the time given");
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = write_quietly(fd, bytes);
    if (n > 0) bytes.remove_prefix(static_cast<size_t>(n));
    else if (n < 0 && errno != EAGAIN && errno != EINTR)
      return fail(std::string("cannot write to the process: ") + std::strerror(errno));
  }
  return {};
}

}  // namespace core::proc
