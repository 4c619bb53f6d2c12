#pragma once
// The one hub client of the application, or none when the hub is not
// configured. Commands and the status task copy the client out or post
// through it; the lock is held only for that moment, never across a request.

#include <mutex>
#include <optional>
#include <string>

#include "core/base/json.hpp"
#include "vault/hub_link/hub_client.hpp"

namespace lockmere::hub {

class HubSlot {
 public:
  std::optional<HubClient> get() const {
    std::lock_guard lock(mutex_);
    return client_;
  }
  void replace(HubClient client) {
    std::lock_guard lock(mutex_);
    client_ = std::move(client);
  }
  // Through the current client; does nothing without one.
  void post_event(std::string hook_event_type, core::json::Json payload) const {
    std::lock_guard lock(mutex_);
    if (client_) client_->post_event(std::move(hook_event_type), std::move(payload));
  }

 private:
  mutable std::mutex mutex_;
  std::optional<HubClient> client_;
};

}  // namespace lockmere::hub
