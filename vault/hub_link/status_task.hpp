#pragma once
// The vault's periodic report to the hub: every interval (30 s in the
// application), whether the vault is locked and how many secrets it lists,
// posted as "lockmere.vault.status". The first report goes out one interval
// after the start.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "vault/hub_link/hub_slot.hpp"
#include "vault/vault/shared_vault.hpp"

namespace lockmere::hub {

inline constexpr std::chrono::milliseconds kStatusInterval{30'000};

// {"locked": ..., "secret_count": ...}; the count is 0 while locked or when
// the listing fails.
core::json::Json vault_status_payload(VaultManager& manager);

class StatusTask {
 public:
  // Fails only when the thread cannot be created.
  static core::Result<std::unique_ptr<StatusTask>> start(std::shared_ptr<const HubSlot> slot,
                                                         std::shared_ptr<SharedVault> vault,
                                                         std::chrono::milliseconds interval = kStatusInterval);

  // Wakes the thread from its pause and joins it; a report under way
  // finishes first (posting never waits for the network).
  ~StatusTask() = default;
  StatusTask(const StatusTask&) = delete;
  StatusTask& operator=(const StatusTask&) = delete;

 private:
  StatusTask() = default;
  void run(const std::stop_token& stop, std::chrono::milliseconds interval);

  std::shared_ptr<const HubSlot> slot_;
  std::shared_ptr<SharedVault> vault_;
  std::mutex mutex_;
  std::condition_variable_any pause_;
  std::jthread thread_;  // last: joined before the members it uses go
};

}  // namespace lockmere::hub
