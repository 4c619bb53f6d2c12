#pragma once
// Vaults that go quiet on mcp.sock, each in its own way, for the client's time
// limit; and the bound, listening socket they and the scripted vaults share.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace lockmere_mcp::testing {

inline sockaddr_un unix_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

// A socket bound at `path` and listening; -1 when that fails.
inline int listening_socket(const std::filesystem::path& path, int backlog) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un addr = unix_address(path);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

enum class Silence {
  holds,          // takes the connection, reads nothing, never answers
  trickles,       // takes it and sends a reply a byte at a time that never ends
  never_accepts,  // its backlog is full, so connecting waits
};

class SilentVault {
 public:
  SilentVault(std::filesystem::path path, Silence how) : path_(std::move(path)), how_(how) {
    listener_ = listening_socket(path_, how == Silence::never_accepts ? 0 : 16);
    if (how == Silence::never_accepts) {
      // One connection nobody accepts fills a backlog of none.
      filler_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_un addr = unix_address(path_);
      ::connect(filler_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    }
    if (listener_ >= 0 && ::pipe2(wake_, O_CLOEXEC) == 0) thread_ = std::thread([this] { serve(); });
  }
  ~SilentVault() {
    if (thread_.joinable()) {
      ::close(wake_[1]);
      thread_.join();
      ::close(wake_[0]);
    }
    for (int fd : held_) ::close(fd);
    if (filler_ >= 0) ::close(filler_);
    if (listener_ >= 0) ::close(listener_);
    std::filesystem::remove(path_);
  }
  SilentVault(const SilentVault&) = delete;
  SilentVault& operator=(const SilentVault&) = delete;

  bool listening() const { return thread_.joinable(); }

  // Whether `n` connections were taken within `timeout`.
  bool taken(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return taken_ >= n; });
  }

 private:
  // Silent for 20 s, longer than any test waits on it; then every connection
  // is closed, so a client without a time limit fails its test instead of
  // hanging it.
  void serve() {
    using Clock = std::chrono::steady_clock;
    const auto release = Clock::now() + std::chrono::seconds(20);
    bool released = false;
    for (;;) {
      long wait_ms = -1;  // once released: until woken
      if (!released) {
        wait_ms = std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(release - Clock::now()).count());
        if (how_ == Silence::trickles) wait_ms = std::min<long>(wait_ms, 5);
      }
      const bool accepting = released || how_ != Silence::never_accepts;
      pollfd fds[2] = {{wake_[0], POLLIN, 0}, {listener_, static_cast<short>(accepting ? POLLIN : 0), 0}};
      if (::poll(fds, 2, static_cast<int>(wait_ms)) < 0 || fds[0].revents) return;
      released = Clock::now() >= release;
      std::lock_guard lock(mutex_);
      for (int fd : held_) {
        if (released) ::close(fd);
        else if (how_ == Silence::trickles) ::send(fd, " ", 1, MSG_NOSIGNAL);  // a reply that never ends
      }
      if (released) held_.clear();
      if (!(fds[1].revents & POLLIN)) continue;
      const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      if (released) {
        ::close(c);
        continue;
      }
      if (how_ == Silence::trickles) ::send(c, R"({"ok":true,"data":)", 18, MSG_NOSIGNAL);
      held_.push_back(c);
      ++taken_;
      changed_.notify_all();
    }
  }

  std::filesystem::path path_;
  Silence how_;
  int listener_ = -1;
  int filler_ = -1;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> held_;
  std::size_t taken_ = 0;
  std::thread thread_;
};

}  // namespace lockmere_mcp::testing
