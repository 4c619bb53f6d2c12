#pragma once
// A started child that leads its own process group, until it is reaped.
//
// Signals go to the group only while the leader is not yet reaped: until
// then the unreaped leader holds its pid, and so the group's id, and no
// other process can be given that number. Exit is watched through a pidfd,
// so waiting needs no thread and no SIGCHLD handler.

#include <sys/types.h>

#include <chrono>
#include <optional>

#include "core/base/error.hpp"
#include "core/proc/exit_status.hpp"
#include "core/proc/fd.hpp"

namespace core::proc {

using Clock = std::chrono::steady_clock;

class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid);
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();  // a child still running is killed with its group and reaped

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }
  // Readable once the leader has exited; -1 on kernels without pidfds.
  int exit_fd() const { return pidfd_.get(); }
  // True once the leader has exited and before it is reaped: its group can
  // still be signalled.
  bool exited_unreaped() const;

  // `sig` to the whole group.
  Status signal(int sig) const;
  // The status once the leader has exited, reaping it; none when it is still
  // running at `deadline` (no deadline: waits for as long as it takes).
  std::optional<ExitStatus> wait_until(std::optional<Clock::time_point> deadline);
  // SIGTERM to the group, SIGKILL to what is left of it after `grace`, then
  // the leader reaped.
  ExitStatus stop(std::chrono::milliseconds grace);
  // Leaves the child running; one shared reaper thread collects it later.
  void leave_running() &&;

 private:
  // True once the leader has exited, still unreaped; false at `deadline`.
  bool await_exit(std::optional<Clock::time_point> deadline) const;
  ExitStatus reap();

  pid_t pid_ = -1;
  Fd pidfd_;
};

}  // namespace core::proc
