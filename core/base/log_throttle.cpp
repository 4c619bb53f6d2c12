#include "core/base/log_throttle.hpp"

namespace core::log {

std::optional<std::uint64_t> Throttle::admit() {
  std::lock_guard lock(mutex_);
  // The occurrence let through is not among those it reports held back.
  const auto due = tally_.add(1);
  if (!due) return std::nullopt;
  return *due - 1;
}

std::string Throttle::held_text(std::uint64_t held) {
  if (held == 0) return {};
  return " (" + std::to_string(held) + " more since the last report)";
}

}  // namespace core::log
