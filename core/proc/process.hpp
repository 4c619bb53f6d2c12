#pragma once
// Child processes: started from an argument vector in a process group of
// their own, killed by group, always reaped.
//
//   auto done = core::proc::run({.argv = {"git", "status"}, .time_limit = 10s});
//   if (!done) return done.error();      // it could not start
//   if (!done->status.success()) ...     // done->out, done->err

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/error.hpp"
#include "core/proc/child.hpp"
#include "core/proc/exit_status.hpp"
#include "core/proc/fd.hpp"
#include "core/proc/line_buffer.hpp"
#include "core/proc/options.hpp"

namespace core::proc {

struct Completed {
  ExitStatus status;
  std::string out;  // captured standard output (and error with Output::merge)
  std::string err;  // captured standard error
};

// Runs a child to its end, writing Input::text and reading both outputs at
// once so no pipe fills up. Errors only when it could not start.
Result<Completed> run(const Options& options);

// A child the caller talks to while it runs.
class Process {
 public:
  static Result<Process> start(const Options& options);

  Process(Process&&) noexcept = default;
  Process& operator=(Process&&) noexcept = default;
  ~Process() = default;  // a child still running is killed with its group and reaped

  pid_t pid() const { return child_.pid(); }
  bool running() const { return child_.running(); }

  // With Input::pipe: all of `bytes` to its standard input.
  Status write(std::string_view bytes, std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // It sees the end of its input.
  void close_input() { in_.reset(); }

  // The next line of its captured standard output, without the line break;
  // none at the end of the output or after `timeout`.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // For a caller that polls them itself (non-blocking; -1 when not captured).
  int out_fd() const { return out_.get(); }
  int err_fd() const { return err_.get(); }
  // The same, handed over: the caller closes each when it is done with it,
  // and a child still writing to a closed one gets a broken pipe.
  Fd take_out() { return std::move(out_); }
  Fd take_err() { return std::move(err_); }

  // Readable once it has exited (-1 on kernels without pidfds); exited()
  // answers the same without waiting. Until a wait reaps it, signal() still
  // reaches what is left of its group.
  int exit_fd() const { return child_.exit_fd(); }
  bool exited() const { return child_.exited_unreaped(); }

  // `sig` to its whole group; an error once it has been reaped.
  Status signal(int sig) const { return child_.signal(sig); }

  // Its status once it has ended; none when it still runs after `timeout`.
  // Past its time limit the group is stopped and the status says so.
  std::optional<ExitStatus> wait(std::chrono::milliseconds timeout);
  // Until it ends, or its time limit stops it.
  ExitStatus wait();

  // Lets it run on after this object; it is reaped when it ends.
  void leave_running() &&;

 private:
  Process() = default;
  std::optional<ExitStatus> wait_until(std::optional<Clock::time_point> deadline);

  Child child_;
  Fd in_, out_, err_;
  LineBuffer out_lines_;
  std::optional<Clock::time_point> limit_;
  std::chrono::milliseconds grace_{0};

  friend Result<Completed> run(const Options& options);
};

}  // namespace core::proc
