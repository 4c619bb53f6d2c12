#pragma once
// Unix-domain sockets that only this user may reach: the socket file is
// owner-only from the moment bind creates it, and each peer's credentials are
// checked on accept.

#include <functional>

namespace core::local_socket {

// Runs `bind` with the process's umask narrowed to owner-only. The umask is
// process-wide, so such binds take turns.
void bind_owner_only(const std::function<void()>& bind);

// Whether the peer on the connected socket `fd` runs as this process's user.
bool peer_is_same_user(int fd);

}  // namespace core::local_socket
