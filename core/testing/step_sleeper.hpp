#pragma once
// A sleeper for back-off loops and grace periods that records each wait it
// is asked for and lets the first `free` of them pass at once; later ones
// last until the test lets one more pass or the waiter's stop is requested.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>
#include <vector>

#include "core/base/sleeper.hpp"

namespace core::testing {

class StepSleeper final : public Sleeper {
 public:
  explicit StepSleeper(std::size_t free = 0) : free_(free) {}

  bool sleep_for(std::chrono::milliseconds delay, std::stop_token stop) const override {
    std::unique_lock lock(mutex_);
    waits_.push_back(delay);
    changed_.notify_all();
    const std::size_t mine = waits_.size();
    return changed_.wait(lock, stop, [&] { return mine <= free_; });
  }
  void let_one_pass() {
    std::lock_guard lock(mutex_);
    ++free_;
    changed_.notify_all();
  }
  std::vector<std::chrono::milliseconds> waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;
  mutable std::vector<std::chrono::milliseconds> waits_;
  std::size_t free_;
};

}  // namespace core::testing
