/*
 * Decides under a mutex whether a command starts, waits or is refused, and runs the callbacks
 * after the lock is released, so they may call the gate again. A separate shared count tracks
 * answers under way.
 */
#include "core/shell/command_gate.hpp"

#include <utility>

namespace core::shell {

CommandGate::CommandGate(bool held) : phase_(held ? Phase::held : Phase::open) {}

bool CommandGate::admit(std::function<void()> start, std::function<void(const std::string&)> refuse) {
  std::unique_lock lock(mutex_);
  switch (phase_) {
    case Phase::held:
      held_.push_back({std::move(start), std::move(refuse)});
      return false;
    case Phase::open:
      lock.unlock();
      start();
      return true;
    case Phase::closed: {
      const std::string why = why_;
      lock.unlock();
      refuse(why);
      return true;
    }
  }
  return true;
}

void CommandGate::open() {
  std::vector<Held> waiting;
  {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::held) return;
    phase_ = Phase::open;
    waiting.swap(held_);
  }
  for (auto& h : waiting) h.start();
}

bool CommandGate::close(const std::string& why, std::chrono::milliseconds budget) {
  // Taken before the refusals, so the time they use comes out of the budget.
  const auto deadline = std::chrono::steady_clock::now() + budget;
  std::vector<Held> waiting;
  {
    std::lock_guard lock(mutex_);
    // A repeated close keeps the first reason for later commands.
    if (phase_ != Phase::closed) {
      phase_ = Phase::closed;
      why_ = why;
    }
    waiting.swap(held_);
  }
  for (auto& h : waiting) h.refuse(why);
  waiting.clear();  // their replies are under way now, not held here
  std::unique_lock lock(under_way_->mutex);
  return under_way_->idle.wait_until(lock, deadline, [&] { return under_way_->open == 0; });
}

std::shared_ptr<const void> CommandGate::under_way() {
  {
    std::lock_guard lock(under_way_->mutex);
    ++under_way_->open;
  }
  // shared_ptr runs its deleter even for a null pointer, so dropping the last copy lowers the
  // count; the deleter shares the count and may outlive the gate.
  return std::shared_ptr<const void>(nullptr, [count = under_way_](const void*) {
    {
      std::lock_guard lock(count->mutex);
      --count->open;
    }
    count->idle.notify_all();
  });
}

}  // namespace core::shell
