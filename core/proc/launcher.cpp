#include "core/proc/launcher.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <linux/close_range.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/proc/spawn_env.hpp"
#include "core/proc/which.hpp"

namespace core::proc {
namespace {

struct Exec {
  const char* path;
  char** argv;
  char** envp;
  const char* working_dir;  // empty: stay
  StdFds fds;
  pid_t parent;
  int report;  // the errno of a failed step goes here; exec closes it
  bool keep_group;
};

void place(int fd, int target) {
  if (fd == kDevNull) {
    const int null = ::open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != target) {
      ::dup2(null, target);
      ::close(null);
    }
  } else if (fd >= 0) {
    ::dup2(fd, target);  // also clears close-on-exec
  }
}

[[noreturn]] void report_and_exit(int report, int err) {
  (void)!::write(report, &err, sizeof err);
  ::_exit(127);
}

[[noreturn]] void run_program(const Exec& e);
[[noreturn]] void keep_group(const Exec& e);

// In the forked child: only async-signal-safe calls from here on.
[[noreturn]] void become(const Exec& e) {
  auto fail_with = [&](int err) { report_and_exit(e.report, err); };
  struct sigaction plain{};
  plain.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s)
    if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &plain, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::setpgid(0, 0) != 0) fail_with(errno);
  if (e.keep_group) keep_group(e);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_with(errno);
  // The parent died before the signal was armed: nobody would ever kill us.
  if (::getppid() != e.parent) ::_exit(127);
  run_program(e);
}

// The group's leader while the program runs: told of this process's end by
// SIGTERM, it kills the group, itself included. SIGTERM sent to the group by
// whoever stops the child reaches the program by itself; the keeper then
// ends with the program, passing on its exit status.
[[noreturn]] void keep_group(const Exec& e) {
  auto fail_with = [&](int err) { report_and_exit(e.report, err); };
  sigset_t watched;
  sigemptyset(&watched);
  for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&watched, s);
  ::sigprocmask(SIG_BLOCK, &watched, nullptr);
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) fail_with(errno);
  if (::getppid() != e.parent) ::_exit(127);
  const pid_t keeper = ::getpid();
  const pid_t program = ::fork();
  if (program < 0) fail_with(errno);
  if (program == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // A keeper killed outright takes the program with it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_with(errno);
    if (::getppid() != keeper) ::_exit(127);
    run_program(e);
  }
  // The program's copy of the report pipe tells how its exec went; nothing
  // else of the parent's stays open here.
  ::close_range(3, ~0U, 0);
  for (;;) {
    siginfo_t info{};
    const int sig = ::sigwaitinfo(&watched, &info);
    if (sig < 0) continue;
    if (sig == SIGCHLD) {
      int raw = 0;
      if (::waitpid(program, &raw, WNOHANG) != program) continue;
      if (WIFEXITED(raw)) ::_exit(WEXITSTATUS(raw));
      const int ended_by = WTERMSIG(raw);
      ::signal(ended_by, SIG_DFL);
      sigset_t only;
      sigemptyset(&only);
      sigaddset(&only, ended_by);
      ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
      ::kill(keeper, ended_by);
      ::_exit(128 + ended_by);
    }
    if (::getppid() != e.parent) ::kill(0, SIGKILL);
  }
}

[[noreturn]] void run_program(const Exec& e) {
  auto fail_with = [&](int err) { report_and_exit(e.report, err); };
  place(e.fds.in, 0);
  place(e.fds.out, 1);
  place(e.fds.err, 2);
  // Nothing else of ours reaches the program; the report pipe stays open until exec.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  if (e.working_dir[0] != '\0' && ::chdir(e.working_dir) != 0) fail_with(errno);
  ::execve(e.path, e.argv, e.envp);
  report_and_exit(e.report, errno);
}

Result<Child> fork_child(const Options& options, const StdFds& fds) {
  const std::string& program = options.argv[0];
  std::string path = program;
  if (program.find('/') == std::string::npos) {
    auto found = which(program);
    if (!found) return fail("cannot start " + program + ": " + std::strerror(ENOENT));
    path = *found;
  }
  auto args = options.argv;
  auto env = environment_of(options);
  auto argp = pointers(args);
  auto envp = pointers(env);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fail("cannot start " + program + ": " + std::strerror(errno));
  const Exec exec{path.c_str(), argp.data(), envp.data(), options.working_dir.c_str(), fds, ::getpid(), report[1],
                  options.group_dies_with_parent};
  const pid_t pid = ::fork();
  if (pid == 0) become(exec);
  const int fork_errno = errno;
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return fail("cannot start " + program + ": " + std::strerror(fork_errno));
  }
  int err = 0;
  ssize_t n;
  while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return fail("cannot start " + program + ": " + std::strerror(err));
  }
  return Child(pid);
}

class Launcher {
 public:
  Launcher() {
    // Never joined: it must outlive every child it forks.
    std::thread([this] { loop(); }).detach();
  }

  Result<Child> launch(const Options& options, const StdFds& fds) {
    std::packaged_task<Result<Child>()> job([&] { return fork_child(options, fds); });
    auto done = job.get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
    return done.get();
  }

 private:
  void loop() {
    for (;;) {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return !jobs_.empty(); });
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::packaged_task<Result<Child>()>> jobs_;
};

}  // namespace

Result<Child> spawn_from_launcher(const Options& options, const StdFds& fds) {
  static Launcher* launcher = new Launcher();  // never destroyed, see its thread
  return launcher->launch(options, fds);
}

}  // namespace core::proc
