/*
 * Narrows the umask around the bind and asks the kernel who connected; a failed query counts as a
 * different user.
 */
#include "core/base/local_socket.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace core::local_socket {

void bind_owner_only(const std::function<void()>& bind) {
  static std::mutex umask_mutex;
  std::lock_guard lock(umask_mutex);
  // 0777 less 0177 leaves 0600.
  const mode_t old = ::umask(0177);
  bind();
  ::umask(old);
}

bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

}  // namespace core::local_socket
