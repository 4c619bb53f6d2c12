#pragma once
// The process's resident memory as the kernel counts it, for tests that bound
// how much a piece of work holds at its peak.

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace pellmoor::server::testing {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when absent.
inline std::size_t status_bytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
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

// How far the peak resident memory rises above its level at construction.
// The kernel's high-water mark is reset first, so earlier peaks of the test
// (building its data, say) do not hide this one.
class PeakGrowth {
 public:
  PeakGrowth() {
    std::ofstream("/proc/self/clear_refs") << "5";
    start_ = status_bytes("VmHWM");
  }
  std::size_t bytes() const {
    const std::size_t peak = status_bytes("VmHWM");
    return peak > start_ ? peak - start_ : 0;
  }

 private:
  std::size_t start_ = 0;
};

inline constexpr std::size_t kMiB = 1024 * 1024;

}  // namespace pellmoor::server::testing
