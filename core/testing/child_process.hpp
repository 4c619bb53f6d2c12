#pragma once
// A program under test as a real child process while the test talks to it:
// an argument vector (no shell), its standard input written when asked for,
// its standard output (and standard error, if merged) read line by line,
// signals, and a bounded wait for its exit. It runs in its own process group,
// so whatever it starts is killed with it.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/proc/process.hpp"
#include "core/testing/command.hpp"

namespace core::testing {

// Whether the child shares the test's standard input or gets a pipe from it.
enum class Stdin { inherit, pipe };

class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv, Stdin in = Stdin::inherit,
                        Stderr err = Stderr::inherit);
  // The group is killed and the child reaped when it goes.

  bool started() const { return process_.has_value(); }
  pid_t pid() const { return process_ ? process_->pid() : -1; }

  // With Stdin::pipe: all of `bytes` to the child's standard input; false when
  // the child closed it or had not taken them all within `timeout`.
  bool write(std::string_view bytes, std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // The child sees the end of its input.
  void close_input() {
    if (process_) process_->close_input();
  }

  // The next line without its line break; none at the end of the output or
  // after `timeout`.
  std::optional<std::string> line(std::chrono::milliseconds timeout = std::chrono::seconds(15));

  // `sig` to its whole group.
  void signal(int sig) const;

  // The exit code; none when it is still running after `timeout` or did not
  // exit normally (a signal).
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(15));

  // Whether a file whose path contains `name` (a library, say) is mapped
  // into the running child.
  bool maps(std::string_view name) const;

 private:
  std::optional<core::proc::Process> process_;
};

}  // namespace core::testing
