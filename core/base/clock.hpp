#pragma once
// Time as Unix milliseconds, behind an interface so tests can set it.

#include <atomic>
#include <cstdint>

namespace core {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t now_ms() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t now_ms() const override;
  // The process-wide system clock.
  static const SystemClock& instance();
};

// A clock that reads what a test set.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start_ms = 0) : now_(start_ms) {}
  std::int64_t now_ms() const override { return now_.load(); }
  void set(std::int64_t ms) { now_.store(ms); }
  void advance(std::int64_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<std::int64_t> now_;
};

// Unix milliseconds of the system clock, truncated.
std::int64_t unix_ms_now();

}  // namespace core
