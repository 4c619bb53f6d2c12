#pragma once
// Children that must die with this process (Options::die_with_parent). The
// kernel sends the parent-death signal when the thread that forked the child
// ends, not the process: a child forked from a command's task thread would be
// killed with that thread. So they are all forked from one thread that lives
// as long as the process.

#include "core/base/error.hpp"
#include "core/proc/child.hpp"
#include "core/proc/options.hpp"
#include "core/proc/spawn.hpp"

namespace core::proc {

// Starts `options.argv` as spawn() does (own process group, `fds`, default
// signals, nothing else inherited), with SIGKILL as its parent-death signal;
// with Options::group_dies_with_parent under a keeper that kills the group.
Result<Child> spawn_from_launcher(const Options& options, const StdFds& fds);

}  // namespace core::proc
