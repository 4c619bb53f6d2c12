#pragma once
// The one manager behind one lock: every command, socket request and report
// holds it for the whole of its vault operation, so operations never overlap.
// Waiters are served first come, first served, whether they block a thread
// (desktop commands) or hand over a continuation (socket servers).

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "vault/vault/manager.hpp"

namespace lockmere {

class SharedVault {
 public:
  // Sole access to the manager while it lives; releases on destruction.
  class Guard {
   public:
    Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard() {
      if (owner_) owner_->release();
    }
    VaultManager& operator*() const { return owner_->manager_; }
    VaultManager* operator->() const { return &owner_->manager_; }

   private:
    friend class SharedVault;
    explicit Guard(SharedVault* owner) : owner_(owner) {}
    SharedVault* owner_;
  };

  explicit SharedVault(VaultManager manager) : manager_(std::move(manager)) {}
  SharedVault(const SharedVault&) = delete;
  SharedVault& operator=(const SharedVault&) = delete;

  // Blocks until it is this caller's turn.
  Guard lock();
  std::optional<Guard> try_lock();
  // Calls `then` with the guard when the manager is free: at once on this
  // thread if it is, else on the thread whose guard is released. `then`
  // should move the guard into work posted to its own executor rather than
  // work on the releasing thread.
  void lock_async(std::function<void(Guard)> then);
  // How many callers wait behind the current owner.
  std::size_t waiting();

 private:
  struct Waiter {
    std::function<void(Guard)> then;  // empty for a blocked thread
    bool granted = false;
  };
  void release();

  VaultManager manager_;
  std::mutex mutex_;
  std::condition_variable turn_;
  bool held_ = false;
  std::deque<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace lockmere
