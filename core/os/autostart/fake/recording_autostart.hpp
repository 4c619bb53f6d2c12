/*
 * Keeps autostart entries in a map under one mutex, so that tests can enable and disable them from
 * several threads and look at the result without touching the desktop session.
 */
#pragma once
// Launch at login for tests: the enabled entries, by identifier.

#include <map>
#include <mutex>

#include "core/os/autostart/autostart.hpp"

namespace core::os {

class RecordingAutostart final : public Autostart {
 public:
  Status enable(const AutostartEntry& entry) override {
    std::lock_guard lock(mutex_);
    // Enabling an identifier again replaces its earlier entry.
    entries_.insert_or_assign(entry.identifier, entry);
    return {};
  }
  Status disable(const std::string& identifier) override {
    std::lock_guard lock(mutex_);
    entries_.erase(identifier);
    return {};
  }
  Result<bool> enabled(const std::string& identifier) const override {
    std::lock_guard lock(mutex_);
    return entries_.contains(identifier);
  }

  // Returns a copy made under the lock, so a test can go through it while other calls change the
  // map.
  std::map<std::string, AutostartEntry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, AutostartEntry> entries_;
};

}  // namespace core::os
