/*
 * Queues tasks and timers from any thread under one mutex and runs them one at a time on the
 * thread inside run(), which moves timers that are due to the back of the task queue.
 */
#include "installer/plain_loop.hpp"

namespace belmorix_installer {

void PlainLoop::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  ready_.push_back(std::move(task));
  wake_.notify_one();
}

void PlainLoop::after(std::chrono::milliseconds delay, std::function<void()> task) {
  std::lock_guard lock(mutex_);
  timers_.emplace(Clock::now() + delay, std::move(task));
  wake_.notify_one();
}

void PlainLoop::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  wake_.notify_one();
}

void PlainLoop::run() {
  std::unique_lock lock(mutex_);
  while (!stopped_) {
    while (!timers_.empty() && timers_.begin()->first <= Clock::now()) {
      ready_.push_back(std::move(timers_.begin()->second));
      timers_.erase(timers_.begin());
    }
    if (ready_.empty()) {
      if (timers_.empty())
        wake_.wait(lock);
      else
        wake_.wait_until(lock, timers_.begin()->first);
      continue;
    }
    auto task = std::move(ready_.front());
    ready_.pop_front();
    // The lock is released while the task runs, because the task may itself call post(), after()
    // or stop(), which take the same non-recursive mutex.
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace belmorix_installer
