#pragma once
// The canvas's one hub connection, or none when the hub is not configured.
// Callers copy the client out and release the lock before any request, so a
// replaced client lives on until the last call that took it has finished.

#include <memory>
#include <mutex>

#include "canvas/hub_link/hub_client.hpp"

namespace tessaly::hub {

class HubState {
 public:
  std::shared_ptr<const HubClient> get() const {
    std::lock_guard lock(mutex_);
    return client_;
  }
  // Puts `next` (or nothing) in place; answers what was there.
  std::shared_ptr<const HubClient> replace(std::shared_ptr<const HubClient> next) {
    std::lock_guard lock(mutex_);
    client_.swap(next);
    return next;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const HubClient> client_;
};

}  // namespace tessaly::hub
