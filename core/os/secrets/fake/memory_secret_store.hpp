/*
 * Keeps secrets in a map keyed by the pair, with one mutex around each call. It follows the
 * interface's outcomes for a missing or repeated pair, but no method here returns an error, so a
 * failing keyring cannot be played with it.
 */
#pragma once
// The secret store for tests: passwords in memory, by (service, account).

#include <map>
#include <mutex>
#include <utility>

#include "core/os/secrets/secret_store.hpp"

namespace core::os {

class MemorySecretStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> get(const std::string& service, const std::string& account) override {
    std::lock_guard lock(mutex_);
    auto it = secrets_.find({service, account});
    if (it == secrets_.end()) return std::nullopt;
    return it->second;
  }
  Status set(const std::string& service, const std::string& account, const std::string& secret) override {
    std::lock_guard lock(mutex_);
    // A plain insert would keep the old secret for a known pair.
    secrets_.insert_or_assign({service, account}, secret);
    return {};
  }
  Result<bool> remove(const std::string& service, const std::string& account) override {
    std::lock_guard lock(mutex_);
    return secrets_.erase({service, account}) > 0;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> secrets_;
};

}  // namespace core::os
