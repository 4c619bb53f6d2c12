// The pool for blocking work: every task runs off the caller's thread, the
// ones still queued at its end run before it is gone, and one that throws
// leaves the pool working.

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace core::companion
