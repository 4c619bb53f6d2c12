#pragma once
// The process's resident memory as the kernel counts it, for tests that bound
// how much a piece of work holds at its peak.

#include <unistd.h>

#include <cstddef>
#include <string_view>

#include "core/testing/process_memory.hpp"

namespace pellmoor::server::testing {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when absent.
inline std::size_t status_bytes(std::string_view field) { return core::testing::status_bytes(::getpid(), field); }

// How far the peak resident memory rises above its level at construction.
// The kernel's high-water mark is reset first, so earlier peaks of the test
// (building its data, say) do not hide this one.
class PeakGrowth {
 public:
  PeakGrowth() {
    core::testing::reset_peak(::getpid());
    start_ = status_bytes("VmHWM");
  }
  std::size_t bytes() const {
    const std::size_t peak = status_bytes("VmHWM");
    return peak > start_ ? peak - start_ : 0;
  }

 private:
  std::size_t start_ = 0;
};

using core::testing::kMiB;

}  // namespace pellmoor::server::testing
