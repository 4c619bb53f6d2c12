#include "core/proc/pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/proc/pipe_io.hpp"
#include "core/proc/spawn.hpp"

namespace core::proc {
namespace {

Status set_size(int master, WindowSize size) {
  winsize ws{};
  ws.ws_row = size.rows;
  ws.ws_col = size.cols;
  if (::ioctl(master, TIOCSWINSZ, &ws) != 0)
    return fail(std::string("cannot set the terminal size: ") + std::strerror(errno));
  return {};
}

}  // namespace

Result<Pty> Pty::start(const Options& options, WindowSize size) {
  Pty pty;
  pty.master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!pty.master_.valid()) return fail(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
  char name[128];
  if (::grantpt(pty.master_.get()) != 0 || ::unlockpt(pty.master_.get()) != 0 ||
      ::ptsname_r(pty.master_.get(), name, sizeof name) != 0)
    return fail(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
  if (auto ok = set_size(pty.master_.get(), size); !ok) return std::unexpected(ok.error());
  auto child = spawn(options, {}, name);
  if (!child) return std::unexpected(child.error());
  pty.child_ = std::move(*child);
  ::fcntl(pty.master_.get(), F_SETFL, O_NONBLOCK);
  return pty;
}

Status Pty::write(std::string_view bytes, std::chrono::milliseconds timeout) {
  return write_all(master_.get(), bytes, Clock::now() + timeout);
}

Result<std::string> Pty::read(std::chrono::milliseconds timeout) {
  pollfd p{master_.get(), POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::string();
  char buf[65536];
  const ssize_t n = ::read(master_.get(), buf, sizeof buf);
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return std::string();
  // EIO: every descriptor of the terminal's slave side is closed.
  return fail("the terminal has closed");
}

Status Pty::resize(WindowSize size) { return set_size(master_.get(), size); }

}  // namespace core::proc
