#pragma once
// A run's cancel: once given it stays given, so a cancel that arrives while
// no step is listening still stops the run at its next step. Its descriptor
// turns readable at the cancel and stays so, for waits that poll it beside a
// child's pipes.

#include <atomic>
#include <memory>

#include "core/base/error.hpp"
#include "core/proc/fd.hpp"

namespace tessaly::blueprint {

class CancelSignal {
 public:
  static core::Result<std::shared_ptr<CancelSignal>> create();
  void give();
  bool given() const { return given_.load(); }
  int fd() const { return fd_.get(); }

 private:
  explicit CancelSignal(core::proc::Fd fd) : fd_(std::move(fd)) {}
  core::proc::Fd fd_;
  std::atomic<bool> given_ = false;
};

}  // namespace tessaly::blueprint
