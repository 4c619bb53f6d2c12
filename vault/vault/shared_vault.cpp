/*
 * Hands one manager from owner to owner in arrival order. The mutex covers only the bookkeeping;
 * ownership itself is held_, which stays true while the lock passes from a released guard to the
 * front waiter.
 */
#include "vault/vault/shared_vault.hpp"

namespace lockmere {

SharedVault::Guard SharedVault::lock() {
  std::unique_lock lk(mutex_);
  if (!held_ && waiters_.empty()) {
    held_ = true;
    return Guard(this);
  }
  auto me = std::make_shared<Waiter>();
  waiters_.push_back(me);
  // release() sets the flag and leaves held_ true, so a spurious wake-up cannot grant the lock.
  turn_.wait(lk, [&] { return me->granted; });
  return Guard(this);
}

std::optional<SharedVault::Guard> SharedVault::try_lock() {
  std::lock_guard lk(mutex_);
  if (held_ || !waiters_.empty()) return std::nullopt;
  held_ = true;
  return Guard(this);
}

void SharedVault::lock_async(std::function<void(Guard)> then) {
  {
    std::lock_guard lk(mutex_);
    if (held_ || !waiters_.empty()) {
      waiters_.push_back(std::make_shared<Waiter>(Waiter{std::move(then)}));
      return;
    }
    held_ = true;
  }
  // Called with the mutex free, since dropping the guard inside `then` calls release(), which
  // locks it again.
  then(Guard(this));
}

std::size_t SharedVault::waiting() {
  std::lock_guard lk(mutex_);
  return waiters_.size();
}

void SharedVault::release() {
  std::unique_lock lk(mutex_);
  if (waiters_.empty()) {
    held_ = false;
    return;
  }
  // The lock passes straight to the next waiter; nobody can slip in between.
  auto next = std::move(waiters_.front());
  waiters_.pop_front();
  if (!next->then) {
    next->granted = true;
    lk.unlock();
    // All blocked threads share one condition variable, so each must wake to check its own flag.
    turn_.notify_all();
    return;
  }
  lk.unlock();
  next->then(Guard(this));
}

}  // namespace lockmere
