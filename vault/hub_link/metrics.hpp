#pragma once
// The vault's instruments: five gauges that show the last recount of the
// secrets and whether the interface last unlocked the vault, and three
// counters of the secrets added, modified and removed since the start.
// The commands write them whether or not anything is exported.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "vault/vault/schema.hpp"

namespace lockmere::telemetry {

struct GaugeValues {
  std::uint64_t total = 0;
  std::uint64_t human = 0;
  std::uint64_t agent = 0;  // secrets of origin claude
  std::uint64_t shared = 0;
  std::uint64_t unlocked = 0;
  bool operator==(const GaugeValues&) const = default;
};

class GaugeData {
 public:
  GaugeValues read() const {
    std::lock_guard lock(mutex_);
    return values_;
  }
  // 1 after the interface unlocked or restored the vault, 0 after it locked it.
  void set_unlocked(bool unlocked) {
    std::lock_guard lock(mutex_);
    values_.unlocked = unlocked ? 1 : 0;
  }
  // The counts by origin of this list of all secrets; `unlocked` stays.
  void recount(const std::vector<SecretMetadata>& secrets);

 private:
  mutable std::mutex mutex_;
  GaugeValues values_;
};

// A monotonic sum that has no data point until it is first added to.
class Counter {
 public:
  void add(std::uint64_t n = 1) {
    sum_.fetch_add(n, std::memory_order_relaxed);
    touched_.store(true, std::memory_order_release);
  }
  std::optional<std::uint64_t> value() const {
    if (!touched_.load(std::memory_order_acquire)) return std::nullopt;
    return sum_.load(std::memory_order_relaxed);
  }

 private:
  std::atomic<std::uint64_t> sum_{0};
  std::atomic<bool> touched_{false};
};

struct Metrics {
  std::shared_ptr<GaugeData> gauges = std::make_shared<GaugeData>();
  Counter secrets_added;     // "lockmere.secrets.added"
  Counter secrets_modified;  // "lockmere.secrets.modified"
  Counter secrets_removed;   // "lockmere.secrets.removed"
};

}  // namespace lockmere::telemetry
