#pragma once
// How a child ended: its exit code, or the signal that ended it.

#include <string>

namespace core::proc {

struct ExitStatus {
  int code = -1;           // the exit code; -1 when a signal ended it
  int signal = 0;          // the signal that ended it; 0 when it exited
  bool timed_out = false;  // its time limit ran out and its group was killed

  bool exited() const { return signal == 0; }
  bool success() const { return signal == 0 && code == 0; }
  // "exit status 3", "killed by signal 9 (Killed)", with " after its time limit" when it ran out.
  std::string describe() const;
};

}  // namespace core::proc
