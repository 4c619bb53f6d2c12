#pragma once
// Runs the test binary again, with the same arguments, under a wrapper such
// as `unshare`, once: `marker` is set in the environment first, so the run
// inside knows that it is the inner one.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/files.hpp"

namespace core::testing {

// Whether this is the run inside the wrapper.
inline bool reexecuted(const char* marker) { return std::getenv(marker) != nullptr; }

// Replaces this process; returns only when that failed.
inline void reexec_under(std::vector<std::string> wrapper, const char* marker) {
  auto cmdline = core::files::read_file("/proc/self/cmdline");
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (!cmdline || n <= 0) return;
  exe[n] = '\0';
  std::vector<std::string> args = std::move(wrapper);
  args.push_back(exe);
  for (std::size_t start = cmdline->find('\0') + 1; start < cmdline->size();) {
    std::size_t end = cmdline->find('\0', start);
    args.push_back(cmdline->substr(start, end - start));
    start = end + 1;
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::setenv(marker, "1", 1);
  std::fflush(stdout);
  ::execvp(argv[0], argv.data());
}

}  // namespace core::testing
