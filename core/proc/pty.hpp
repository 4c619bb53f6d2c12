#pragma once
// A child on a pseudo-terminal of its own, as an interactive shell runs:
// a new session whose controlling terminal is the PTY, so its group gets the
// terminal's signals and the group is killed and reaped as with Process.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/sleeper.hpp"
#include "core/proc/child.hpp"
#include "core/proc/exit_status.hpp"
#include "core/proc/fd.hpp"
#include "core/proc/input_echo.hpp"
#include "core/proc/options.hpp"
#include "core/proc/terminal_size.hpp"

namespace core::proc {

// How a terminal that is let go ends its session (Pty::end_session).
struct Hangup {
  // For the session to end by itself once its input has ended.
  std::chrono::milliseconds grace{2000};
  // Between SIGHUP and SIGKILL, for programs that tidy up on a hang-up.
  std::chrono::milliseconds kill_after{500};
  // Never null; shared, as the waits may outlast whoever asked for them.
  std::shared_ptr<const Sleeper> sleeper{std::shared_ptr<void>(), &SystemSleeper::instance()};
};

// What the terminal on master `fd` shows, at most `max` bytes, as soon as
// there is some; empty after `timeout` with nothing (none: wait as long as
// it takes); an error once the terminal has closed (the child is gone).
// `fd` is non-blocking, as master_fd() and reading_side() are.
Result<std::string> read_terminal(int fd, std::optional<std::chrono::milliseconds> timeout, std::size_t max);
// The same into the caller's buffer, for a reader that keeps one from read
// to read; how many bytes it holds now (0 after `timeout`). An error too
// once `stop_fd` (when given) is readable or hung up, for a reader that must
// end although something outside the session still holds the terminal.
Result<std::size_t> read_terminal(int fd, std::optional<std::chrono::milliseconds> timeout, std::span<char> into,
                                  int stop_fd = -1);

class Pty {
 public:
  // Uses argv, environment, env_add and working_dir of `options`; its
  // standard streams are all the terminal.
  static Result<Pty> start(const Options& options, WindowSize size);

  Pty(Pty&&) noexcept = default;
  Pty& operator=(Pty&&) noexcept = default;
  ~Pty() = default;  // a child still running is killed with its group and reaped

  pid_t pid() const { return child_.pid(); }
  // The master side, non-blocking, for a caller that polls it itself.
  int master_fd() const { return master_.get(); }

  // What is typed at the terminal.
  Status write(std::string_view bytes, std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // read_terminal() on the master; the size given is kept (TerminalSize).
  Result<std::string> read(std::chrono::milliseconds timeout);
  // The child gets SIGWINCH and sees the new size.
  Status resize(WindowSize size);
  // For a reader of its own (reading_side()) to keep the size given.
  std::shared_ptr<TerminalSize> size() const { return size_; }

  // A second descriptor of the master for a reader of its own. It keeps the
  // terminal open after this Pty is gone, until every descriptor of the
  // child's side is closed.
  Result<Fd> reading_side() const;
  // How what is typed now would be shown.
  InputEcho input_echo() const;
  // Types a line feed and the terminal's end-of-file character, so an
  // interactive shell at its prompt ends by itself; nothing when the
  // settings cannot be read or have no such character.
  Status end_input();
  // Lets the terminal go: end_input(), then up to `how.grace` for
  // `output_ended` (requested by the terminal's reader once the output has
  // reached its end, every program of the session having let go of it).
  // Whatever of the child's session is left then gets SIGHUP, and SIGKILL
  // `how.kill_after` later; the child is reaped. Blocks for as long as that
  // takes, so it runs on a thread of its own.
  void end_session(std::stop_token output_ended, const Hangup& how) &&;

  Status signal(int sig) const { return child_.signal(sig); }
  std::optional<ExitStatus> wait(std::chrono::milliseconds timeout) {
    return child_.wait_until(Clock::now() + timeout);
  }

 private:
  Pty() = default;
  Child child_;
  Fd master_;
  std::shared_ptr<TerminalSize> size_;
};

}  // namespace core::proc
