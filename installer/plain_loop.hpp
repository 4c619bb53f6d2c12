#pragma once
// A main loop without a display: tasks in order of posting, timers by their
// due time, run on the thread that calls run().

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "installer/main_loop.hpp"

namespace belmorix_installer {

class PlainLoop final : public MainLoop {
 public:
  void post(std::function<void()> task) override;
  void after(std::chrono::milliseconds delay, std::function<void()> task) override;

  // Serves tasks and timers until stop() is called.
  void run();
  // Ends run() once the task running now returns; callable from any thread.
  void stop();

 private:
  using Clock = std::chrono::steady_clock;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> ready_;
  std::multimap<Clock::time_point, std::function<void()>> timers_;
  bool stopped_ = false;
};

}  // namespace belmorix_installer
