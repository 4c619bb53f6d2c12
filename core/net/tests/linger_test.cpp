// How long an I/O thread looks for more work before it sleeps: the rule on
// its own, and the runtime's threads following it.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "core/net/linger.hpp"
#include "core/net/runtime.hpp"

namespace core::net {
namespace {

using std::chrono::microseconds;

TEST(Linger, TheLookFollowsHowLongTheThreadSlept) {
  struct Case {
    const char* name;
    microseconds longest;
    std::vector<long> idle;  // one sleep after another, in us
    std::vector<long> look;  // the look after each
  };
  const Case cases[] = {
      {"work within the longest look keeps it", microseconds(300), {100, 300, 5}, {300, 300, 300}},
      {"longer sleeps halve it, then end it", microseconds(300), {301, 400, 1000, 400, 400, 400}, {150, 75, 37, 0, 0, 0}},
      {"closer work brings it back by doubling", microseconds(300), {400, 400, 400, 400, 50, 50, 50, 50, 50, 50},
       {150, 75, 37, 0, 37, 74, 148, 296, 300, 300}},
      {"one long sleep among short ones costs half", microseconds(300), {50, 2000, 50}, {300, 150, 300}},
      {"no look at all stays so", microseconds(0), {0, 50, 400}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Linger linger(c.longest);
    EXPECT_EQ(linger.look(), c.longest) << c.name;
    std::vector<long> looks;
    for (long idle : c.idle) {
      linger.slept(microseconds(idle));
      looks.push_back(static_cast<long>(linger.look().count()));
    }
    EXPECT_EQ(looks, c.look) << c.name;
  }
}

// What the runtime's one thread did over `tasks` tasks, after as many to
// settle: its processor time and the times it slept.
struct Spent {
  microseconds cpu;
  long sleeps;
};
Spent serve_spaced(Runtime& runtime, int tasks, microseconds apart) {
  auto sample = [&runtime] {
    std::promise<Spent> at;
    runtime.post([&at] {
      rusage usage{};
      ::getrusage(RUSAGE_THREAD, &usage);
      const auto micros = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + microseconds(t.tv_usec); };
      at.set_value({micros(usage.ru_utime) + micros(usage.ru_stime), usage.ru_nvcsw});
    });
    return at.get_future().get();
  };
  // Each task is posted `apart` after the previous one ran, so a thread
  // that a busy machine wakes late does not find the next one sooner.
  auto post_spaced = [&] {
    for (int i = 0; i < tasks; ++i) {
      std::atomic<bool> ran{false};
      runtime.post([&ran] { ran = true; });
      while (!ran) {
      }
      for (const auto next = std::chrono::steady_clock::now() + apart; std::chrono::steady_clock::now() < next;) {
      }
    }
  };
  post_spaced();
  const Spent before = sample();
  post_spaced();
  const Spent after = sample();
  return {after.cpu - before.cpu, after.sleeps - before.sleeps};
}

TEST(Linger, AThreadWhoseWorkComesFurtherApartThanItsLookStopsLooking) {
  const int tasks = 30;
  Runtime lingering(1, microseconds(300));
  const Spent spent = serve_spaced(lingering, tasks, microseconds(2000));
  // Beside a thread that never looks, under the same load: looking 300 us
  // after each task, it would spend about 9 ms more.
  Runtime sleeping(1, microseconds(0));
  const Spent slept = serve_spaced(sleeping, tasks, microseconds(2000));
  EXPECT_LT(spent.cpu, slept.cpu * 2 + std::chrono::milliseconds(3)) << "looked on after tasks 2 ms apart";
}

TEST(Linger, AThreadWhoseWorkComesCloseTogetherKeepsLooking) {
  const int tasks = 200;
  // Tasks 50 us apart against a look of 1 ms: only a poster held up for
  // twenty times its spacing (a loaded machine) lets the thread sleep.
  Runtime lingering(1, microseconds(1000));
  const Spent spent = serve_spaced(lingering, tasks, microseconds(50));
  // Without a look it sleeps after nearly every task.
  EXPECT_LT(spent.sleeps, tasks / 4) << "slept between tasks 50 us apart";
}

}  // namespace
}  // namespace core::net
