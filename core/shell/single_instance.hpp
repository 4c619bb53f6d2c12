#pragma once
// One running instance per application and user. The first launch holds a
// lock file and listens on a Unix socket (0600, peers checked to be the same
// user) in $XDG_RUNTIME_DIR; a later launch hands its arguments and working
// directory to it over the socket and should then end.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/error.hpp"
#include "core/net/local_server.hpp"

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

  // Takes over the held lock and listens on `socket_path` (replacing what a
  // dead instance left there). Fails with "listen on <path>: <error>", the
  // lock then staying the caller's.
  static Result<std::unique_ptr<InstanceGuard>> start(int lock_fd, std::string socket_path,
                                                      OnSecondLaunch on_second);
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

 private:
  InstanceGuard(int lock_fd, std::string socket_path) : lock_fd_(lock_fd), socket_path_(std::move(socket_path)) {}

  int lock_fd_;
  std::string socket_path_;
  net::Runtime runtime_{1};
  std::optional<net::LocalServer> server_;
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
