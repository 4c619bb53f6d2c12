// The runtime's end: its stop hooks run first, while the pool still runs the
// work they hand it, as a store's writer hands it the answers it finishes.

#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "core/net/runtime.hpp"

namespace core::net {
namespace {

TEST(Runtime, StopRunsItsHooksLatestFirstWhileThePoolStillRuns) {
  Runtime runtime(1);
  std::vector<std::string> ran;
  for (std::string name : {"first", "second"}) {
    runtime.at_stop([&runtime, &ran, name] {
      std::promise<void> posted;
      runtime.post([&posted] { posted.set_value(); });
      if (posted.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready) ran.push_back(name);
    });
  }
  runtime.stop();
  runtime.stop();  // the hooks ran once
  EXPECT_EQ(ran, (std::vector<std::string>{"second", "first"}));
}

TEST(Runtime, ThreadsWaitBehindTheirWakerOnlyWhenAsked) {
  for (const auto& [waking, policy] : {std::pair{Waking::at_once, SCHED_OTHER}, std::pair{Waking::behind_waker, SCHED_BATCH}}) {
    Runtime runtime(2, {}, waking);
    for (int i = 0; i < 2; ++i) {
      std::promise<int> ran;
      runtime.post([&ran] { ran.set_value(::sched_getscheduler(0)); });
      EXPECT_EQ(ran.get_future().get(), policy);
    }
  }
  EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);  // the caller's own thread is left as it was
}

}  // namespace
}  // namespace core::net
