/*
 * Hands out the pending count and zeroes it: due at most once per interval, which it restarts;
 * rest at any time.
 */
#include "core/base/log_tally.hpp"

#include <utility>

namespace core::log {

std::optional<std::uint64_t> Tally::due() {
  if (sum_ == 0) return std::nullopt;
  const std::int64_t now = clock_->now_ms();
  if (last_ms_ && now - *last_ms_ < interval_ms_) return std::nullopt;
  last_ms_ = now;
  return std::exchange(sum_, 0);
}

std::optional<std::uint64_t> Tally::rest() {
  if (sum_ == 0) return std::nullopt;
  return std::exchange(sum_, 0);
}

}  // namespace core::log
