/*
 * Drops lines at a disabled level, then lets one throttle per kind decide which others are
 * written.
 */
#include "core/net/notices.hpp"

namespace core::net::detail {

Notices::Notices(std::string heading, std::string log_target, std::chrono::milliseconds interval, std::size_t kinds)
    : heading_(std::move(heading)), log_(std::move(log_target)) {
  for (std::size_t i = 0; i < kinds; ++i) throttles_.emplace_back(interval.count());
}

void Notices::report(std::size_t kind, core::log::Level level, std::string_view text) const {
  // Tested before the throttle, so a line nobody logs does not use up its kind's turn.
  if (!log_.enabled(level)) return;
  if (auto held = throttles_.at(kind).admit())
    log_.write(level, heading_ + " " + std::string(text) + core::log::Throttle::held_text(*held));
}

}  // namespace core::net::detail
