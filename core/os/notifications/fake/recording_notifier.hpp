#pragma once
// Notifications for tests: each one kept as (title, body), "<none>" for a
// missing body.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/os/notifications/notifier.hpp"

namespace core::os {

class RecordingNotifier final : public Notifier {
 public:
  Status notify(const std::string& title, const std::optional<std::string>& body) override {
    std::lock_guard lock(mutex_);
    shown_.emplace_back(title, body.value_or("<none>"));
    return {};
  }

  std::vector<std::pair<std::string, std::string>> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> shown_;
};

}  // namespace core::os
