#pragma once
// A process's resident memory as the kernel counts it, for tests that bound
// how much a program holds while it works and after.

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace core::testing {

// A field of /proc/<pid>/status in bytes ("VmRSS", "VmHWM"); 0 when absent.
inline std::size_t status_bytes(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with(field) || line.size() <= field.size() || line[field.size()] != ':') continue;
    std::istringstream value(line.substr(field.size() + 1));
    std::size_t kib = 0;
    value >> kib;
    return kib * 1024;
  }
  return 0;
}

// Starts the process's high-water mark (VmHWM) again from its present size.
inline void reset_peak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

inline constexpr std::size_t kMiB = 1024 * 1024;

}  // namespace core::testing
