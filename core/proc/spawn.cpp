#include "core/proc/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>

#include <cstring>

#include "core/proc/launcher.hpp"
#include "core/proc/spawn_env.hpp"

namespace core::proc {
namespace {

class Setup {
 public:
  Setup() {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~Setup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;

  // Default signal handling and an empty mask whatever this process set up
  // (a server blocks the signals its loop waits for), so the child reacts to
  // SIGTERM and SIGINT as it would from a terminal.
  void plain_signals(short group_flag) {
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setpgroup(&attr_, 0);
    posix_spawnattr_setflags(&attr_, static_cast<short>(group_flag | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  }

  void place(int fd, int target) {
    if (fd == kDevNull) posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
    else if (fd >= 0) posix_spawn_file_actions_adddup2(&actions_, fd, target);  // also clears close-on-exec
  }

  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

}  // namespace

Result<Child> spawn(const Options& options, const StdFds& fds, const std::string& terminal) {
  if (options.argv.empty() || options.argv[0].empty()) return fail("cannot start a process: no program given");
  const std::string& program = options.argv[0];
  if (!options.working_dir.empty()) {
    struct stat st{};
    if (::stat(options.working_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return fail("cannot start " + program + ": working directory " + options.working_dir + " is not a directory");
  }
  if ((options.die_with_parent || options.group_dies_with_parent) && terminal.empty())
    return spawn_from_launcher(options, fds);
  Setup setup;
  if (terminal.empty()) {
    setup.plain_signals(POSIX_SPAWN_SETPGROUP);
    setup.place(fds.in, 0);
    setup.place(fds.out, 1);
    setup.place(fds.err, 2);
  } else {
    setup.plain_signals(POSIX_SPAWN_SETSID);
    // The first terminal a session leader opens becomes its controlling one.
    posix_spawn_file_actions_addopen(&setup.actions_, 0, terminal.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&setup.actions_, 0, 1);
    posix_spawn_file_actions_adddup2(&setup.actions_, 0, 2);
  }
  // Nothing else of ours leaks into the child, whoever forgot close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3);
  if (!options.working_dir.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions_, options.working_dir.c_str());

  auto args = options.argv;
  auto env = environment_of(options);
  auto argp = pointers(args);
  auto envp = pointers(env);
  pid_t pid = -1;
  // With a '/' the path is taken as it is; otherwise PATH of this process is searched.
  if (int err = ::posix_spawnp(&pid, program.c_str(), &setup.actions_, &setup.attr_, argp.data(), envp.data()); err != 0)
    return fail("cannot start " + program + ": " + std::strerror(err));
  return Child(pid);
}

}  // namespace core::proc
