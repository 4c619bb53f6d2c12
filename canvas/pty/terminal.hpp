#pragma once
// A pane's pseudo-terminal as the commands use it: writes one at a time,
// and when the last holder lets go, the end of input typed into it, so the
// shell at its prompt ends by itself. Its child is never signalled.

#include <mutex>
#include <string_view>

#include "core/base/error.hpp"
#include "core/proc/pty.hpp"

namespace tessaly::pty {

class Terminal {
 public:
  explicit Terminal(core::proc::Pty pty) : pty_(std::move(pty)) {}
  ~Terminal() { (void)pty_.end_input(); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  core::Status write(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    return pty_.write(bytes);
  }
  core::proc::InputEcho input_echo() const { return pty_.input_echo(); }
  core::Status resize(core::proc::WindowSize size) { return pty_.resize(size); }

 private:
  std::mutex mutex_;
  core::proc::Pty pty_;
};

}  // namespace tessaly::pty
