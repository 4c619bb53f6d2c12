#pragma once
// Sums a count that recurs (the messages a client lost, say) into one report
// per interval instead of a line per occurrence: the first addition of an
// interval is reported at once, the later ones are summed until it is over.
// One thread at a time.

#include <cstdint>
#include <optional>

#include "core/base/clock.hpp"

namespace core::log {

class Tally {
 public:
  explicit Tally(std::int64_t interval_ms = 60'000, const Clock& clock = SystemClock::instance())
      : interval_ms_(interval_ms), clock_(&clock) {}

  // Adds `n`; then as due().
  std::optional<std::uint64_t> add(std::uint64_t n) {
    sum_ += n;
    return due();
  }

  // The sum to report now, or null: nothing summed, or the interval of the
  // last report is still running.
  std::optional<std::uint64_t> due();

  // What is summed and not reported yet, whatever the time: for the last report.
  std::optional<std::uint64_t> rest();

 private:
  std::int64_t interval_ms_;
  const Clock* clock_;
  std::optional<std::int64_t> last_ms_;
  std::uint64_t sum_ = 0;
};

}  // namespace core::log
