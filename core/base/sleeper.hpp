#pragma once
// Waiting behind an interface, so that back-off loops run in tests without
// waiting for real.

#include <chrono>
#include <stop_token>

namespace core {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Waits `delay`, or less when `stop` is requested; false in that case.
  virtual bool sleep_for(std::chrono::milliseconds delay, std::stop_token stop) const = 0;
};

class SystemSleeper final : public Sleeper {
 public:
  bool sleep_for(std::chrono::milliseconds delay, std::stop_token stop) const override;
  static const SystemSleeper& instance();
};

}  // namespace core
