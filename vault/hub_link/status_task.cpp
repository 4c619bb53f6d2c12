#include "vault/hub_link/status_task.hpp"

#include <pthread.h>

#include <system_error>

#include "vault/mcp/log_line.hpp"

namespace lockmere::hub {

core::json::Json vault_status_payload(VaultManager& manager) {
  std::size_t count = 0;
  const bool locked = !manager.is_unlocked();
  if (!locked) {
    if (auto secrets = manager.db().list_secrets()) count = secrets->size();
  }
  return {{"locked", locked}, {"secret_count", count}};
}

core::Result<std::unique_ptr<StatusTask>> StatusTask::start(std::shared_ptr<const HubSlot> slot,
                                                            std::shared_ptr<SharedVault> vault,
                                                            std::chrono::milliseconds interval) {
  std::unique_ptr<StatusTask> task(new StatusTask());
  task->slot_ = std::move(slot);
  task->vault_ = std::move(vault);
  try {
    task->thread_ = std::jthread(
        [self = task.get(), interval](const std::stop_token& stop) { self->run(stop, interval); });
  } catch (const std::system_error& e) {
    return core::fail("spawn hub status task", core::Error(e.what()));
  }
  return task;
}

void StatusTask::run(const std::stop_token& stop, std::chrono::milliseconds interval) {
  pthread_setname_np(pthread_self(), "lockmere-status");
  try {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        // Returns early only when the task is being destroyed.
        if (pause_.wait_for(lock, stop, interval, [] { return false; }) || stop.stop_requested()) return;
      }
      // The vault's lock is released before the slot's is taken: the
      // commands take them in the other order.
      core::json::Json payload;
      {
        auto manager = vault_->lock();
        payload = vault_status_payload(*manager);
      }
      slot_->post_event("lockmere.vault.status", std::move(payload));
    }
  } catch (const std::exception& e) {
    // Out of memory while building a report: the reports stop, the vault runs on.
    mcp::log_line(std::string("[lockmere/hub] status task stopped: ") + e.what());
  }
}

}  // namespace lockmere::hub
