#include "core/proc/terminal_size.hpp"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace core::proc {
namespace {

Status set_size(int fd, WindowSize size) {
  winsize ws{};
  ws.ws_row = size.rows;
  ws.ws_col = size.cols;
  if (::ioctl(fd, TIOCSWINSZ, &ws) != 0)
    return fail(std::string("cannot set the terminal size: ") + std::strerror(errno));
  return {};
}

}  // namespace

Status TerminalSize::give(int fd, WindowSize size) {
  // Held across the set, so that a keep() in between never sets a size
  // older than this one.
  std::lock_guard lock(mutex_);
  if (auto ok = set_size(fd, size); !ok) return ok;
  if (size != given_) replaced_ = std::exchange(given_, size);
  return {};
}

void TerminalSize::keep(int fd) {
  std::lock_guard lock(mutex_);
  winsize ws{};
  if (given_ == replaced_ || ::ioctl(fd, TIOCGWINSZ, &ws) != 0) return;
  if (WindowSize{ws.ws_row, ws.ws_col} == replaced_) (void)set_size(fd, given_);
}

}  // namespace core::proc
