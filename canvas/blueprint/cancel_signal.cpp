#include "canvas/blueprint/cancel_signal.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace tessaly::blueprint {

core::Result<std::shared_ptr<CancelSignal>> CancelSignal::create() {
  core::proc::Fd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!fd.valid()) return core::fail(std::string("cannot make a cancel signal: ") + std::strerror(errno));
  return std::shared_ptr<CancelSignal>(new CancelSignal(std::move(fd)));
}

void CancelSignal::give() {
  given_.store(true);
  const std::uint64_t one = 1;
  // Never read back: the count only grows, and the descriptor stays readable.
  (void)!::write(fd_.get(), &one, sizeof one);
}

}  // namespace tessaly::blueprint
