/*
 * Blocks the calling thread for a delay that a stop request can cut short.
 */
#include "core/base/sleeper.hpp"

#include <condition_variable>
#include <mutex>

namespace core {

bool SystemSleeper::sleep_for(std::chrono::milliseconds delay, std::stop_token stop) const {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  // The predicate never holds, so wait_for itself yields false and the result rests on the stop
  // token alone, even for a stop that comes as the delay ends.
  return !woken.wait_for(lock, stop, delay, [] { return false; }) && !stop.stop_requested();
}

const SystemSleeper& SystemSleeper::instance() {
  static const SystemSleeper sleeper;
  return sleeper;
}

}  // namespace core
