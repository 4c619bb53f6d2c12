#pragma once
// One running instance per application and user. The first launch holds a
// lock file and listens on a Unix socket (0600, peers checked to be the same
// user) in $XDG_RUNTIME_DIR; a later launch hands its arguments and working
// directory to it over the socket and should then end.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "core/base/error.hpp"

namespace core::shell {

struct Launch {
  std::vector<std::string> args;
  std::string cwd;
  bool operator==(const Launch&) const = default;
};

// Held by the first instance for its lifetime; its destruction stops the
// listener and frees the lock.
class InstanceGuard {
 public:
  // Called on the listener's own thread, once per later launch.
  using OnSecondLaunch = std::function<void(Launch)>;

  InstanceGuard(int lock_fd, int listen_fd, std::string socket_path, OnSecondLaunch on_second);
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

 private:
  void listen_loop();
  void serve(int fd);

  int lock_fd_;
  int listen_fd_;
  int stop_fd_;
  std::string socket_path_;
  OnSecondLaunch on_second_;
  std::thread thread_;
};

// The other instance has the launch: this process should end.
struct HandedOver {};

using InstanceClaim = std::variant<std::unique_ptr<InstanceGuard>, HandedOver>;

// `app_id` names the lock "<app_id>.lock" and the socket "<app_id>.sock".
// Fails when XDG_RUNTIME_DIR is unset or when another instance holds the lock
// but cannot be told; the caller may then start normally.
Result<InstanceClaim> claim_instance(std::string_view app_id, const Launch& self,
                                     InstanceGuard::OnSecondLaunch on_second);

}  // namespace core::shell
