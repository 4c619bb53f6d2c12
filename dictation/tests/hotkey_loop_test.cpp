// The hotkey event loop fed through its channel: which events start which
// action, what the flag at each event's arrival decides, and the channel's
// room for 32 events.

#include "dictation/hotkey_loop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/shell/executor.hpp"
#include "core/testing/eventually.hpp"
#include "dictation/startup.hpp"

namespace murmelle {
namespace {

// Runs each task at once, so an action has run before the loop takes the
// next event.
class InlineTasks final : public core::shell::Executor {
 public:
  void post(std::function<void()> work) override { work(); }
};

class MurmelleHotkeyLoop : public ::testing::Test {
 protected:

  // What the actions did for `events`, queued first, then the channel
  // closed; `begin` and `finish` set the recording flag as a recording would.
  std::vector<std::string> run(const std::vector<HotkeyEvent>& events, bool recording_at_start = false) {
    state_->is_recording->store(recording_at_start);
    auto channel = make_hotkey_channel();
    for (auto e : events) channel->try_push(e);
    channel->close();
    std::vector<std::string> done;
    hotkey_event_loop(state_, channel,
                      {[&](std::shared_ptr<AppState> s) {
                         done.push_back("begin");
                         s->is_recording->store(true);
                       },
                       [&](std::shared_ptr<AppState> s) {
                         done.push_back("finish");
                         s->is_recording->store(false);
                       }},
                      tasks_);
    return done;
  }

  InlineTasks tasks_;
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
};

TEST_F(MurmelleHotkeyLoop, EachEventActsByTheFlagAtItsArrival) {
  using E = HotkeyEvent;
  struct Case {
    const char* name;
    std::vector<E> events;
    bool recording;
    std::vector<std::string> done;
  } cases[] = {
      {"start while idle", {E::Start}, false, {"begin"}},
      {"start while recording", {E::Start}, true, {}},
      {"stop while idle", {E::Stop}, false, {}},
      {"stop while recording", {E::Stop}, true, {"finish"}},
      {"toggle while idle", {E::Toggle}, false, {"begin"}},
      {"toggle while recording", {E::Toggle}, true, {"finish"}},
      {"a second start is dropped", {E::Start, E::Start, E::Stop, E::Stop}, false, {"begin", "finish"}},
      {"toggles alternate", {E::Toggle, E::Toggle, E::Toggle}, false, {"begin", "finish", "begin"}},
      {"toggle, then stop", {E::Toggle, E::Stop, E::Toggle}, true, {"finish", "begin"}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.events, c.recording), c.done) << c.name;
}

// The flag is the only thing looked at: a transcription still under way
// keeps nothing from starting.
TEST_F(MurmelleHotkeyLoop, ProcessingDoesNotHoldBackANewRecording) {
  state_->is_processing->store(true);
  EXPECT_EQ(run({HotkeyEvent::Start}), std::vector<std::string>{"begin"});
}

TEST_F(MurmelleHotkeyLoop, TheChannelHoldsThirtyTwoEventsAndDropsTheNext) {
  auto channel = make_hotkey_channel();
  for (int i = 0; i < 32; ++i) EXPECT_TRUE(channel->try_push(HotkeyEvent::Toggle)) << i;
  EXPECT_FALSE(channel->try_push(HotkeyEvent::Toggle));
  channel->close();
  int begun = 0;
  hotkey_event_loop(state_, channel, {[&](std::shared_ptr<AppState>) { ++begun; }, {}}, tasks_);
  // The flag never changes here, so each Toggle begins.
  EXPECT_EQ(begun, 32);
}

// The running loop, as start-up makes it: its actions run on its lane, away
// from the loop's thread, and never queue behind the task pool. Here both
// workers of a two-worker pool are held by long jobs (a Claude run, a
// download) for as long as the hotkey is pressed and released.
TEST_F(MurmelleHotkeyLoop, TheHotkeyNeverWaitsBehindLongTasks) {
  // Declared before the pool, which outlives them only by running nothing.
  std::promise<std::thread::id> begun;
  std::promise<void> finished;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> busy{0};
  core::shell::TaskPool pool(2);
  state_->tasks = &pool;
  for (int job = 0; job < 2; ++job)
    pool.post([&busy, released] {
      ++busy;
      released.wait();
    });
  ASSERT_TRUE(core::testing::eventually([&] { return busy.load() == 2; }));

  HotkeyLoop hotkeys;
  hotkeys.start(state_, {[&](std::shared_ptr<AppState> s) {
                           s->is_recording->store(true);
                           begun.set_value(std::this_thread::get_id());
                         },
                         [&](std::shared_ptr<AppState> s) {
                           s->is_recording->store(false);
                           finished.set_value();
                         }});
  hotkeys.channel()->try_push(HotkeyEvent::Start);
  auto began = begun.get_future();
  const bool started = began.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  bool stopped = false;
  if (started) {
    EXPECT_NE(began.get(), std::this_thread::get_id());
    hotkeys.channel()->try_push(HotkeyEvent::Stop);
    stopped = finished.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  }
  release.set_value();
  hotkeys.stop();
  EXPECT_TRUE(started) << "the start waited for the pool";
  EXPECT_TRUE(stopped) << "the stop waited for the pool";
}

// An action not wired starts nothing, and the loop goes on to the next event.
TEST_F(MurmelleHotkeyLoop, AnUnsetActionStartsNothing) {
  auto channel = make_hotkey_channel();
  channel->try_push(HotkeyEvent::Toggle);
  channel->try_push(HotkeyEvent::Toggle);
  channel->close();
  state_->is_recording->store(true);
  int begun = 0;
  hotkey_event_loop(state_, channel, {[&](std::shared_ptr<AppState>) { ++begun; }, {}}, tasks_);
  EXPECT_EQ(begun, 0);
}

}  // namespace
}  // namespace murmelle
