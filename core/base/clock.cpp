/*
 * Both readings are std::chrono times since the clock's epoch, cut to whole milliseconds, and each
 * instance is a function-local static, built once on first use even when several threads ask
 * together.
 */
#include "core/base/clock.hpp"

#include <chrono>

namespace core {

std::int64_t unix_ms_now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::now_ms() const { return unix_ms_now(); }

const SystemClock& SystemClock::instance() {
  static const SystemClock clock;
  return clock;
}

std::int64_t SteadyClock::now_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const SteadyClock& SteadyClock::instance() {
  static const SteadyClock clock;
  return clock;
}

}  // namespace core
