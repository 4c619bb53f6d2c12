// The runtime's end: its stop hooks run first, while the pool still runs the
// work they hand it, as a store's writer hands it the answers it finishes.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace core::net
