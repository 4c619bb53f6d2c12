#pragma once
// Whether a process a test started, or that its child started, still runs.

#include <sys/types.h>

#include <fstream>
#include <set>
#include <string>

#include "core/proc/session.hpp"
#include "core/testing/eventually.hpp"

namespace core::testing {

// Running still: a dead process stays a zombie until its parent (or init,
// for an orphan) gets round to reaping it, and that counts as gone.
inline bool process_alive(pid_t pid) { return proc::session_of(pid).has_value(); }

// A signalled process takes a moment to die; it is given as long as eventually() gives.
inline bool dies(pid_t pid) {
  return eventually([pid] { return !process_alive(pid); });
}

// The names of the programs of a session, as /proc shows them.
inline std::multiset<std::string> session_programs(pid_t session) {
  std::multiset<std::string> names;
  for (pid_t pid : proc::session_members(session)) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (std::getline(comm, name)) names.insert(name);
  }
  return names;
}

}  // namespace core::testing
