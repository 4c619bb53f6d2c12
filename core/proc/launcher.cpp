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
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_with(errno);
  // The parent died before the signal was armed: nobody would ever kill us.
  if (::getppid() != e.parent) ::_exit(127);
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
  const Exec exec{path.c_str(), argp.data(), envp.data(), options.working_dir.c_str(), fds, ::getpid(), report[1]};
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
