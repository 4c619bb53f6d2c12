#include "core/proc/reaper.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace core::proc {
namespace {

// Without pidfds a left child is looked at this often.
constexpr int kIdlePollMs = 200;

class Reaper {
 public:
  Reaper() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // It lives as long as the program: children may outlive anyone who
    // could join it.
    std::thread([this] { loop(); }).detach();
  }

  void add(pid_t pid, Fd pidfd) {
    {
      std::lock_guard lock(mutex_);
      left_.push_back({pid, std::move(pidfd)});
    }
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
  }

 private:
  struct Left {
    pid_t pid;
    Fd pidfd;
  };

  void loop() {
    for (;;) {
      std::vector<pollfd> fds{{wake_.get(), POLLIN, 0}};
      bool all_pollable = true;
      {
        std::lock_guard lock(mutex_);
        for (auto it = left_.begin(); it != left_.end();) {
          pid_t done = ::waitpid(it->pid, nullptr, WNOHANG);
          if (done == it->pid || (done < 0 && errno == ECHILD)) {
            it = left_.erase(it);
            continue;
          }
          if (it->pidfd.valid()) fds.push_back({it->pidfd.get(), POLLIN, 0});
          else all_pollable = false;
          ++it;
        }
      }
      ::poll(fds.data(), fds.size(), all_pollable ? -1 : kIdlePollMs);
      std::uint64_t count = 0;
      (void)!::read(wake_.get(), &count, sizeof count);
    }
  }

  Fd wake_;
  std::mutex mutex_;
  std::vector<Left> left_;
};

}  // namespace

void reap_later(pid_t pid, Fd pidfd) {
  static Reaper* reaper = new Reaper();  // never destroyed, see the thread above
  reaper->add(pid, std::move(pidfd));
}

}  // namespace core::proc
