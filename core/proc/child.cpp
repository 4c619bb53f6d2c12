/*
 * Owns a process that leads its own group, from its start until it is reaped or handed to the
 * reaper. Waiting first looks for the exit without collecting it, and only then reaps. Reaping
 * sets pid_ to -1, after which signals are refused. Destroying or overwriting a running child
 * stops it without grace.
 */
#include "core/proc/child.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "core/proc/reaper.hpp"

namespace core::proc {
namespace {

constexpr std::chrono::milliseconds kPollWithoutPidfd{10};

ExitStatus status_of(int raw) {
  if (WIFSIGNALED(raw)) return {.code = -1, .signal = WTERMSIG(raw)};
  return {.code = WEXITSTATUS(raw)};
}

}  // namespace

// If the call fails, the -1 leaves pidfd_ empty and await_exit falls back to short sleeps.
Child::Child(pid_t pid) : pid_(pid), pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}

Child::Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)), pidfd_(std::move(other.pidfd_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The old child must be reaped before its pid is overwritten, or nothing here could collect
    // it.
    if (running()) stop(std::chrono::milliseconds(0));
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
  }
  return *this;
}

Child::~Child() {
  if (running()) stop(std::chrono::milliseconds(0));
}

Status Child::signal(int sig) const {
  if (!running()) return fail("the process has already been reaped");
  if (::killpg(pid_, sig) != 0) return fail(std::string("cannot signal process group: ") + std::strerror(errno));
  return {};
}

bool Child::exited_unreaped() const {
  siginfo_t info{};
  // WNOWAIT leaves the zombie in place. With WNOHANG the call also returns 0 when nothing has
  // exited, so the zeroed si_pid tells the two cases apart.
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

ExitStatus Child::reap() {
  int raw = 0;
  pid_t done;
  while ((done = ::waitpid(pid_, &raw, 0)) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  pidfd_.reset();
  // Someone else reaped it (SIGCHLD ignored): its status is lost.
  if (done < 0) return {.code = -1};
  return status_of(raw);
}

bool Child::await_exit(std::optional<Clock::time_point> deadline) const {
  for (;;) {
    if (exited_unreaped()) return true;
    int wait_ms = -1;
    if (deadline) {
      // Rounded up: 0.4 ms left becomes 1 ms, where rounding down would report the deadline too
      // early.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) return false;
      wait_ms = static_cast<int>(left.count());
    }
    if (pidfd_.valid()) {
      // The result of the poll is not needed, since the loop checks the exit and the deadline
      // again.
      pollfd p{pidfd_.get(), POLLIN, 0};
      ::poll(&p, 1, wait_ms);
    } else {
      // Sleeps 10 ms at most, and less near the deadline: with 3 ms left it sleeps 3 ms.
      auto nap = wait_ms < 0 ? kPollWithoutPidfd : std::min(kPollWithoutPidfd, std::chrono::milliseconds(wait_ms));
      std::this_thread::sleep_for(nap);
    }
  }
}

std::optional<ExitStatus> Child::wait_until(std::optional<Clock::time_point> deadline) {
  if (!running() || !await_exit(deadline)) return std::nullopt;
  return reap();
}

ExitStatus Child::stop(std::chrono::milliseconds grace) {
  if (grace.count() > 0) {
    (void)signal(SIGTERM);
    (void)await_exit(Clock::now() + grace);
  }
  // The leader may be gone while members of its group still run; its
  // zombie keeps the group's id ours until this kill is done.
  (void)signal(SIGKILL);
  return reap();
}

void Child::leave_running() && {
  if (!running()) return;
  // Clearing pid_ hands the child over, so the destructor no longer sees it as running and does
  // not kill it.
  reap_later(std::exchange(pid_, -1), std::move(pidfd_));
}

}  // namespace core::proc
