#include "canvas/pty/ready_output.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace tessaly::pty {

std::size_t take_ready(int fd, std::span<char> buffer, std::size_t have) {
  // Once the terminal's reader has taken what it was handed, the kernel
  // hands over the next part of what the program printed on a worker of its
  // own; a poll without a timeout waits for that hand-over, never for the
  // program. A poll that says ready, followed by a read with nothing, ends it.
  bool polled = false;
  while (have < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + have, buffer.size() - have);
    if (n > 0) {
      have += static_cast<std::size_t>(n);
      polled = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN || polled) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
    polled = true;
  }
  return have;
}

}  // namespace tessaly::pty
