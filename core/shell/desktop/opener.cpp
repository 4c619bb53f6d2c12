#include "core/shell/desktop/opener.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace core::shell {
namespace {

namespace fs = std::filesystem;

// A relative path (or one starting with '-') made absolute, so it can
// never be taken for an option of the opener.
std::string absolute_text(const fs::path& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  return (ec ? path : abs).lexically_normal().string();
}

// The child's own process group, default signal handling and an empty
// signal mask whatever this process set up, and no standard input.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

Status Opener::open_url(const std::string& url) const { return run(url); }

Status Opener::open_path(const fs::path& path) const { return run(absolute_text(path)); }

Status Opener::reveal_item_in_dir(const fs::path& path) const {
  fs::path abs = absolute_text(path);
  return run(abs.has_parent_path() ? abs.parent_path().string() : abs.string());
}

Status Opener::run(const std::string& target) const {
  SpawnSetup setup;
  std::vector<char*> argv{const_cast<char*>(program_.c_str()), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = -1;
  if (int err = ::posix_spawnp(&pid, program_.c_str(), &setup.actions, &setup.attr, argv.data(), environ); err != 0)
    return fail("cannot start " + program_ + ": " + std::strerror(err));
  const auto deadline = std::chrono::steady_clock::now() + kOpenerWait;
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return fail(program_ + ": " + std::strerror(errno));
    if (std::chrono::steady_clock::now() >= deadline) {
      // Still running: it has taken the target over. Reap it when it ends.
      std::thread([pid] {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
      }).detach();
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status)) return fail(program_ + " failed with exit status " + std::to_string(WEXITSTATUS(status)));
  return fail(program_ + " ended by signal " + std::to_string(WTERMSIG(status)));
}

}  // namespace core::shell
