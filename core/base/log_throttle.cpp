#include "core/base/log_throttle.hpp"

#include <utility>

namespace core::log {

std::optional<std::uint64_t> Throttle::admit() {
  std::lock_guard lock(mutex_);
  const std::int64_t now = clock_->now_ms();
  if (last_ms_ && now - *last_ms_ < interval_ms_) {
    ++held_;
    return std::nullopt;
  }
  last_ms_ = now;
  return std::exchange(held_, 0);
}

std::string Throttle::held_text(std::uint64_t held) {
  if (held == 0) return {};
  return " (" + std::to_string(held) + " more since the last report)";
}

}  // namespace core::log
