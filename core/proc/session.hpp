#pragma once
// The processes of one session: a terminal's shell leads one, and its jobs
// (each a process group of its own under job control) belong to it, so a
// terminal that is let go must end them all, not just the shell's group.
//
// The session's id stays ours while its leader is our unreaped child: no
// new session can take that number before the leader is reaped.

#include <sys/types.h>

#include <optional>
#include <vector>

namespace core::proc {

// The session of a process that has not yet exited; none for one that is
// gone or a zombie.
std::optional<pid_t> session_of(pid_t pid);
// Every process of session `sid` that has not yet exited, as /proc shows them now.
std::vector<pid_t> session_members(pid_t sid);
// `sig` to every process of session `sid`. Each is addressed through a
// pidfd taken before its session is checked, so a pid that was recycled
// meanwhile is never signalled.
void signal_session(pid_t sid, int sig);

}  // namespace core::proc
