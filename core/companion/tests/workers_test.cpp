// The pool for blocking work: every task runs off the caller's thread, the
// ones still queued at its end run before it is gone, and one that throws
// leaves the pool working.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/companion/workers.hpp"

namespace core::companion {
namespace {

TEST(Workers, RunsEveryTaskOffTheCallersThreadAndFinishesTheQueueAtItsEnd) {
  std::atomic<int> ran{0};
  std::mutex mutex;
  std::set<std::thread::id> threads;
  {
    Workers workers(3);
    workers.post([] { throw std::runtime_error("a failing task"); });
    for (int i = 0; i < 200; ++i)
      workers.post([&] {
        {
          std::lock_guard lock(mutex);
          threads.insert(std::this_thread::get_id());
        }
        ++ran;
      });
  }
  EXPECT_EQ(ran, 200);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  EXPECT_LE(threads.size(), 3u);
}

// A bounded pool takes a task while a thread is free or the queue has room,
// and refuses the next one until a running task has ended.
TEST(Workers, ABoundedPoolRefusesWhatItCannotQueue) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0}, ran{0};
  {
    Workers workers(2, 1);
    const auto held = [&] {
      ++started;
      released.wait();
      ++ran;
    };
    EXPECT_TRUE(workers.try_post(held));
    EXPECT_TRUE(workers.try_post(held));
    while (started < 2) std::this_thread::yield();
    EXPECT_TRUE(workers.try_post(held));   // waits for a thread
    EXPECT_FALSE(workers.try_post(held));  // no room
    workers.post(held);                    // post() always takes it
    release.set_value();
  }
  EXPECT_EQ(ran, 4);
}

}  // namespace
}  // namespace core::companion
