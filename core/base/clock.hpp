#pragma once
// Time in milliseconds behind an interface, so tests can set it: the wall
// clock (Unix milliseconds) for stamps a person reads, and a monotonic one
// for durations, which a step of the wall clock must neither end nor
// stretch.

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

// Milliseconds since an arbitrary start that never moves backwards or
// jumps; only differences between its readings mean anything.
class SteadyClock final : public Clock {
 public:
  std::int64_t now_ms() const override;
  static const SteadyClock& instance();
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

// A clock that moves on by `step` ms each time it is read, for work that
// looks at the time as it goes.
class TickingClock final : public Clock {
 public:
  explicit TickingClock(std::int64_t step_ms) : step_(step_ms) {}
  std::int64_t now_ms() const override { return now_.fetch_add(step_) + step_; }

 private:
  std::int64_t step_;
  mutable std::atomic<std::int64_t> now_{0};
};

// Unix milliseconds of the system clock, truncated.
std::int64_t unix_ms_now();

}  // namespace core
