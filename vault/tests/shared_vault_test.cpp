/*
 * Checks that a SharedVault hands its VaultManager to one guard at a time, whether the guard was
 * asked for with lock, try_lock or lock_async. The tests poll waiting() to know that a thread has
 * really queued before they release anything, so the order they expect doesn't depend on timing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/testing/temp_env.hpp"
#include "vault/vault/shared_vault.hpp"

namespace lockmere {
namespace {

using namespace std::chrono_literals;

struct Shared : ::testing::Test {
  core::testing::TempDir tmp;
  SharedVault vault{VaultManager::open(tmp.path() / "v").value()};
};

TEST_F(Shared, OneOwnerAtATime) {
  auto held = vault.lock();
  EXPECT_FALSE(vault.try_lock());
  std::atomic<bool> got{false};
  std::thread other([&] {
    auto g = vault.lock();
    got = true;
  });
  while (vault.waiting() < 1) std::this_thread::sleep_for(1ms);
  // waiting() has already counted the other thread, so this shows that it is blocked, not merely
  // that it hasn't started.
  EXPECT_FALSE(got);
  { auto gone = std::move(held); }
  other.join();
  EXPECT_TRUE(got);
  // The moved-from guard is still in scope here and must not own anything.
  EXPECT_TRUE(vault.try_lock());
}

// Blocked threads and continuations are served in the order they asked, and
// a continuation owns the manager until it lets its guard go.
TEST_F(Shared, WaitersAreServedInArrivalOrder) {
  std::mutex order_mutex;
  std::vector<std::string> order;
  // Called from this thread and from the blocked one, hence the mutex.
  auto note = [&](std::string who) {
    std::lock_guard lk(order_mutex);
    order.push_back(std::move(who));
  };
  // Held in an optional so that reset() can release the lock at a chosen point.
  std::optional<SharedVault::Guard> first = vault.lock();
  std::optional<SharedVault::Guard> kept;
  vault.lock_async([&](SharedVault::Guard g) {
    note("async-1");
    kept.emplace(std::move(g));  // held beyond the call, as work posted elsewhere would
  });
  std::thread blocked([&] {
    auto g = vault.lock();
    note("thread");
  });
  while (vault.waiting() < 2) std::this_thread::sleep_for(1ms);  // the thread is queued behind async-1
  vault.lock_async([&](SharedVault::Guard) { note("async-2"); });
  EXPECT_TRUE(order.empty());

  first.reset();
  // The continuation has run by the time reset() returns, so no waiting is needed before this
  // check.
  EXPECT_EQ(order, std::vector<std::string>{"async-1"});
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(order.size(), 1u);  // the thread still waits for async-1's guard
  kept.reset();
  // The thread releases its guard before it ends, and that release runs async-2, so after the join
  // all three names are in.
  blocked.join();
  EXPECT_EQ(order, (std::vector<std::string>{"async-1", "thread", "async-2"}));
  EXPECT_TRUE(vault.try_lock());
}

TEST_F(Shared, AFreeLockRunsTheContinuationAtOnce) {
  bool ran = false;
  vault.lock_async([&](SharedVault::Guard g) {
    ran = true;
    EXPECT_FALSE(g->is_unlocked());
  });
  EXPECT_TRUE(ran);
}

TEST_F(Shared, ManyThreadsNeverOverlap) {
  std::atomic<int> inside{0};
  std::atomic<int> worst{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto g = vault.lock();
        int now = ++inside;
        worst = std::max(worst.load(), now);
        g->db().list_projects();
        --inside;
      }
    });
  for (auto& t : threads) t.join();
  // A second owner would have raised the counter to 2 while the first was still inside.
  EXPECT_EQ(worst, 1);
}

}  // namespace
}  // namespace lockmere
