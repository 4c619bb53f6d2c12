#pragma once
// Keeps a failure that repeats from flooding the log: the first occurrence of
// an interval is written, the others are only counted, and the count rides on
// the next line that is written.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/base/log_tally.hpp"

namespace core::log {

class Throttle {
 public:
  explicit Throttle(std::int64_t interval_ms = 60'000, const Clock& clock = SystemClock::instance())
      : tally_(interval_ms, clock) {}

  // Null when this occurrence is to be held back; else the number held back
  // since the last one let through. Any thread.
  std::optional<std::uint64_t> admit();

  // What a let-through line carries after its own text: empty, or
  // " (N more since the last report)".
  static std::string held_text(std::uint64_t held);

 private:
  std::mutex mutex_;
  Tally tally_;  // of the occurrences
};

}  // namespace core::log
