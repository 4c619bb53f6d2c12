#pragma once
// The one place a child is launched, for pipes and terminals alike.

#include <string>

#include "core/base/error.hpp"
#include "core/proc/child.hpp"
#include "core/proc/options.hpp"

namespace core::proc {

// Where a child's standard descriptor comes from: this process's own, /dev/null, or a descriptor.
inline constexpr int kInherit = -1;
inline constexpr int kDevNull = -2;

struct StdFds {
  int in = kDevNull;
  int out = kInherit;
  int err = kInherit;
};

// Starts `options.argv` in a new process group with `fds`; with `terminal`
// (a PTY's slave path) in a new session instead, that terminal being its
// controlling one and all three standard descriptors.
Result<Child> spawn(const Options& options, const StdFds& fds, const std::string& terminal = {});

}  // namespace core::proc
