#pragma once
// The size a pseudo-terminal was given, kept against a program on it that
// writes back a copy it read before. A line editor reads the size and sets
// it again each time it takes the terminal over for a new line; a resize
// that lands between the two is undone, and the program and everything it
// starts go on with the old size, although the window around the terminal
// has the new one.

#include <mutex>

#include "core/base/error.hpp"

namespace core::proc {

struct WindowSize {
  unsigned short rows = 24;
  unsigned short cols = 80;
  bool operator==(const WindowSize&) const = default;
};

class TerminalSize {
 public:
  explicit TerminalSize(WindowSize given) : given_(given), replaced_(given) {}

  // Sets the size of the terminal on master `fd`; its foreground programs
  // get SIGWINCH.
  Status give(int fd, WindowSize size);
  // To be called after output was read from master `fd`, since a program
  // that undid a resize shows its next line after doing so: the size given
  // is set again when the terminal has the one that it replaced. A size
  // that a program chose itself is left alone.
  void keep(int fd);

 private:
  std::mutex mutex_;
  WindowSize given_;
  WindowSize replaced_;
};

}  // namespace core::proc
