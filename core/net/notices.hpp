#pragma once
// What a server reports about its connections: each kind of line is
// throttled on its own, so a failure that repeats is summarised instead of
// written once per attempt.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "core/base/log.hpp"
#include "core/base/log_throttle.hpp"

namespace core::net::detail {

class Notices {
 public:
  // `heading` begins every line ("{prefix}{label}"); `kinds` counts the kinds.
  Notices(std::string heading, std::string log_target, std::chrono::milliseconds interval, std::size_t kinds);

  // Writes "{heading} {text}" at `level` unless this kind was written less
  // than an interval ago; the next line let through says how many were held.
  void report(std::size_t kind, core::log::Level level, std::string_view text) const;
  const core::log::Logger& log() const { return log_; }

 private:
  std::string heading_;
  core::log::Logger log_;
  mutable std::deque<core::log::Throttle> throttles_;  // a deque: a throttle holds a mutex
};

}  // namespace core::net::detail
