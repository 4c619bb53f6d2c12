/*
 * Hands out a fixed number of write slots: enter() takes one or queues the caller, and a pass's
 * release comes back through leave().
 */
#include "hub/server/stream_gate.hpp"

namespace pellmoor::server {

void StreamGate::enter(std::weak_ptr<const void> owner, Go go) {
  {
    std::lock_guard lock(mutex_);
    if (free_ == 0) {
      waiting_.push_back({std::move(owner), std::move(go)});
      return;
    }
    --free_;
  }
  // Called with the mutex free, since `go` may drop its pass at once and so reach leave().
  go(std::make_shared<Pass>(shared_from_this()));
}

// The slot goes straight to the first waiter still there.
void StreamGate::leave() {
  Go next;
  {
    std::lock_guard lock(mutex_);
    while (!waiting_.empty() && !next) {
      if (!waiting_.front().owner.expired()) next = std::move(waiting_.front().go);
      waiting_.pop_front();
    }
    if (!next) {
      ++free_;
      return;
    }
  }
  next(std::make_shared<Pass>(shared_from_this()));
}

}  // namespace pellmoor::server
