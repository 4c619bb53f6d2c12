#pragma once
// A pane's pseudo-terminal as the commands use it: writes one at a time,
// and when the last holder lets go, the end of its session on a thread of
// its own: the end of input typed into it, so the shell at its prompt ends
// by itself, and a hang-up for whatever has not ended within the grace.
// Letting go never waits for any of that.

#include <sys/types.h>

#include <mutex>
#include <stop_token>
#include <string_view>

#include "core/base/error.hpp"
#include "core/proc/fd.hpp"
#include "core/proc/pty.hpp"

namespace tessaly::pty {

class Terminal {
 public:
  // `reader_stop` is the writing end of the pipe that the pane's reader
  // watches: dropped once the session is over, it ends the reader even when
  // a program outside the session still holds the terminal. `output_ended`
  // is requested by the reader when the terminal's output ends.
  Terminal(core::proc::Pty pty, core::proc::Fd reader_stop, std::stop_token output_ended, core::proc::Hangup hangup)
      : pty_(std::move(pty)),
        reader_stop_(std::move(reader_stop)),
        output_ended_(std::move(output_ended)),
        hangup_(std::move(hangup)) {}
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  core::Status write(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    return pty_.write(bytes);
  }
  core::proc::InputEcho input_echo() const { return pty_.input_echo(); }
  core::Status resize(core::proc::WindowSize size) { return pty_.resize(size); }
  // The shell's, which leads the terminal's session.
  pid_t pid() const { return pty_.pid(); }

 private:
  std::mutex mutex_;
  core::proc::Pty pty_;
  core::proc::Fd reader_stop_;
  std::stop_token output_ended_;
  core::proc::Hangup hangup_;
};

}  // namespace tessaly::pty
