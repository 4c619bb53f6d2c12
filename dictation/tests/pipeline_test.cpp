// A recording's stop carried to its delivery: the events the windows see,
// the history and the delivery, with the fake whisper-cli of tests/fakes
// standing in for the speech tool.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "core/base/files.hpp"
#include "core/os/audio/fake/scripted_audio.hpp"
#include "core/shell/command_table.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/step_sleeper.hpp"
#include "core/testing/temp_env.hpp"
#include "core/testing/value_of.hpp"
#include "dictation/capture.hpp"
#include "dictation/commands/recording.hpp"
#include "dictation/history.hpp"
#include "dictation/speech/model_catalog.hpp"

namespace murmelle {
namespace {

namespace fs = std::filesystem;
using core::shell::RecordingEmitter;
using core::testing::ScopedEnvVar;
using Emitted = RecordingEmitter::Emitted;

// Carries recordings from their stop to the delivered text and compares the exact sequence of
// events, the history rows and the calls to the delivery services. A test sets its settings with
// change() and the tool's answer with transcript(), takes a generation from recording(), and then
// calls stop_and_transcribe or enters through the hotkey or a command. The fixture's services note
// what they are asked to do in place of typing or starting programs. They are set for the whole
// process, so SetUp installs them and TearDown clears them. Tasks normally run inside post(), and
// tests that need to step in midway hold the sleeper or the pool instead.
Emitted event(std::string name, nlohmann::json payload = nullptr) { return {std::nullopt, std::move(name), std::move(payload)}; }

// Work runs on the posting thread before post() returns, so a test can check the results right
// after the stop without waiting.
struct InlineTasks final : core::shell::Executor {
  void post(std::function<void()> work) override { work(); }
};

bool real_tool_installed() {
  for (const char* p : {"/usr/local/bin/whisper-cli", "/opt/homebrew/bin/whisper-cli", "/usr/bin/whisper-cli"})
    if (fs::exists(p)) return true;
  return false;
}

class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    // A real tool would be run in place of the fake, whatever PATH says. Skipping here also keeps
    // the test body from running.
    if (real_tool_installed()) GTEST_SKIP() << "a real whisper-cli is installed where the lookup looks first";
    fs::create_directories(env_.root() / "tmp");
    fresh_state();
    // base.en is the model the default settings choose. The content does not matter to the fake
    // tool, but the file has to be there.
    EXPECT_TRUE(core::files::write_atomic(*models::downloader::model_file("base.en"), "model", 0644));
    PipelineServices services;
    services.sleeper = &sleeper_;
    // No key is ever found, so the case without a key does not depend on what the machine has
    // stored.
    services.load_key = [](std::string_view) { return std::optional<std::string>(); };
    services.play_stop_sound = [this] { ++stop_sounds_; };
    services.inject = [this](std::string_view text) -> core::Status {
      // The text is noted before the failure is decided, so a failed injection still shows what
      // was to be typed.
      injected_.emplace_back(text);
      if (inject_fails_) return core::fail("no X display");
      return {};
    };
    services.press_enter = [this]() -> core::Status {
      ++enters_;
      // Pressing Return always fails here, yet no test expects an event for it, so that failure
      // must stay out of what the windows see.
      return core::fail("no X display");
    };
    services.run_claude = [this](const std::string& text, const std::string& dir, AppState&) -> core::Status {
      claude_.push_back(text + " in " + dir);
      return core::fail("Claude CLI not found");
    };
    // A copy is kept because the original is moved away on the next line, and hold_the_tail()
    // needs the same callbacks again.
    services_ = services;
    set_pipeline_services(std::move(services));
  }
  // The callbacks capture this fixture, so they must be gone before it is destroyed.
  void TearDown() override { set_pipeline_services({}); }

  // A state of its own, with its own history and events.
  void fresh_state() {
    // Each state opens a database under a new number, history-1, then history-2, so rows from one
    // case cannot be counted in the next. The old state is replaced before its emitter is, since
    // it holds a plain pointer to it.
    state_ = make_app_state(Settings{}, core::testing::value_of(open_history_db(
                                            env_.root() / ("history-" + std::to_string(++states_)))));
    events_ = std::make_unique<RecordingEmitter>();
    state_->events->set_target(events_.get());
    state_->tasks = &tasks_;
  }
  // The tail waits until the test lets it pass.
  void hold_the_tail() {
    auto services = services_;
    // Only the sleeper is exchanged. Call this before the stop begins, so that the stop meets the
    // held one.
    services.sleeper = &held_;
    set_pipeline_services(std::move(services));
  }
  std::vector<Emitted> emitted() const { return events_->emitted(); }

  // The fake tool's answer for the next transcription.
  void transcript(const std::string& out) {
    EXPECT_TRUE(core::files::write_atomic(env_.root() / "out", out, 0600));
  }
  // A recording as the capture leaves it: flag set, a generation taken,
  // samples in the list.
  std::uint64_t recording(std::vector<float> samples = {0.1f, 0.2f, -0.1f}) {
    // fetch_add returns the value before the addition, so 1 is added to get this recording's own
    // number: a counter at 0 gives generation 1.
    const auto generation = state_->recording_generation->fetch_add(1) + 1;
    state_->is_recording->store(true);
    std::lock_guard lock(state_->audio_samples->mutex);
    state_->audio_samples->value = std::move(samples);
    return generation;
  }
  void change(const std::function<void(Settings&)>& edit) {
    std::lock_guard lock(state_->settings->mutex);
    edit(state_->settings->value);
  }
  std::vector<HistoryEntry> history() { return history_entries(*state_->history_db, 10); }

  // Declared first because the variables below build their values from its root.
  core::testing::IsolatedEnv env_;
  ScopedEnvVar tmp_{"TMPDIR", (env_.root() / "tmp").string()};
  // The fake's folder goes in front, so it is found before any other whisper-cli on the PATH,
  // while the rest stays usable.
  ScopedEnvVar path_{"PATH", std::string(BELMORIX_FAKES_DIR) + "/whisper:" + std::getenv("PATH")};
  // The variable names a file and not the text itself, so transcript() can change the answer
  // between runs.
  ScopedEnvVar out_{"FAKE_WHISPER_STDOUT", (env_.root() / "out").string()};
  // The number is how many waits may pass at once: sleeper_ lets the tail through without delay,
  // while held_ blocks until let_one_pass().
  core::testing::StepSleeper sleeper_{1000};
  core::testing::StepSleeper held_{0};
  PipelineServices services_;
  int states_ = 0;
  std::unique_ptr<RecordingEmitter> events_;
  InlineTasks tasks_;
  std::shared_ptr<AppState> state_;
  int stop_sounds_ = 0;
  int enters_ = 0;
  bool inject_fails_ = false;
  std::vector<std::string> injected_;
  std::vector<std::string> claude_;
};

const std::vector<Emitted> kProcessed = {event("recording-stopped"), event("processing-started"),
                                         event("processing-stopped")};

std::vector<Emitted> processed_then(std::vector<Emitted> more) {
  auto all = kProcessed;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

TEST_F(Pipeline, OutcomesAsTheWindowsSeeThem) {
  struct Case {
    const char* name;
    // An empty function leaves the default settings as they are.
    std::function<void(Settings&)> settings;
    std::string tool_output;
    std::vector<float> samples;
    std::vector<Emitted> events;
    std::size_t history_rows;
  };
  // The cases end at different stages. Without samples there is an error and no processing events.
  // A lone "um" is processed but gives neither text nor error. The mode "Inject", with a capital,
  // is delivered nowhere, yet its text is announced and kept in the history.
  const std::vector<Case> cases = {
      {"delivered by typing", {}, "Hello world.\n", {0.1f},
       processed_then({event("transcription-complete", "Hello world.")}), 1},
      {"no samples", {}, "Hello\n", {}, {event("recording-stopped"), event("transcription-error", "No audio captured")}, 0},
      {"the provider has no key", [](Settings& s) { s.speechProvider = "openai"; }, "", {0.1f},
       processed_then({event("transcription-error", "OpenAI API key not set")}), 0},
      {"nothing recognised", {}, "  \n", {0.1f}, processed_then({event("transcription-error", "No speech detected")}), 0},
      {"everything filtered out", {}, "um\n", {0.1f}, kProcessed, 0},
      {"a mode no delivery knows", [](Settings& s) { s.dictationMode = "Inject"; }, "Kept.\n", {0.1f},
       processed_then({event("transcription-complete", "Kept.")}), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This has to come first, since the settings, the samples and the generation all belong to the
    // current state.
    fresh_state();
    if (c.settings) change(c.settings);
    transcript(c.tool_output);
    const auto generation = recording(c.samples);
    stop_and_transcribe(state_, generation);
    EXPECT_EQ(emitted(), c.events);
    EXPECT_EQ(history().size(), c.history_rows);
    EXPECT_FALSE(state_->is_recording->load());
    // Both flags must be down after failures too, not just after a delivery.
    EXPECT_FALSE(state_->is_processing->load());
  }
}

TEST_F(Pipeline, TypedTextGoesToTheHistoryWithItsModeAndReturnFollowsAFailedInjection) {
  change([](Settings& s) { s.autoEnterAfterDictation = true; });
  inject_fails_ = true;
  transcript("Send it.\n");
  stop_and_transcribe(state_, recording());
  EXPECT_EQ(injected_, std::vector<std::string>{"Send it."});
  EXPECT_EQ(enters_, 1);
  // The injection and Return both fail with the same text, but one error is expected: the one from
  // the injection.
  EXPECT_EQ(emitted(), processed_then({event("transcription-complete", "Send it."),
                                                event("transcription-error", "no X display")}));
  // The text is kept in the history although typing it failed.
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].text, "Send it.");
  EXPECT_EQ(history()[0].mode, "inject");
  EXPECT_EQ(stop_sounds_, 1);
  // One wait of one second was asked for, the tail. The sleeper notes it without the test spending
  // that time.
  EXPECT_EQ(sleeper_.waits(), std::vector<std::chrono::milliseconds>{std::chrono::seconds(1)});
}

TEST_F(Pipeline, ClaudeModeHandsTheTextToItsTaskWhichReportsItsFailure) {
  change([](Settings& s) {
    s.dictationMode = "claude";
    s.claudeWorkingDirectory = "/work";
    s.playSounds = false;
  });
  transcript("Fix the test.\n");
  stop_and_transcribe(state_, recording());
  EXPECT_EQ(claude_, std::vector<std::string>{"Fix the test. in /work"});
  // The text is announced before the task's error, so a failure to start the tool does not hide
  // what was recognised.
  EXPECT_EQ(emitted(), processed_then({event("transcription-complete", "Fix the test."),
                                                event("transcription-error", "Claude CLI not found")}));
  EXPECT_TRUE(injected_.empty());
  EXPECT_EQ(stop_sounds_, 0);
}

TEST_F(Pipeline, EachRecordingStopsOnce) {
  transcript("Once.\n");
  const auto generation = recording();
  // A second toggle and the silence watcher inside the tail: one run only.
  hold_the_tail();
  std::thread first([&] { stop_and_transcribe(state_, generation); });
  // Waiting for the first stop to be inside the tail makes sure the two calls below meet a stop
  // already under way.
  ASSERT_TRUE(core::testing::eventually([&] { return held_.waits().size() == 1; }));
  // Both calls run on the test's own thread. If either entered the tail, it would block there,
  // because held_ lets nothing pass yet.
  stop_and_transcribe(state_, generation);
  stop_and_transcribe(state_);
  held_.let_one_pass();
  first.join();
  EXPECT_EQ(injected_, std::vector<std::string>{"Once."});
  EXPECT_EQ(history().size(), 1u);
}

TEST_F(Pipeline, AStaleStopLeavesTheNextRecordingAlone) {
  const auto old = recording();
  cancel_recording(*state_);
  const auto next = recording({0.5f});
  ASSERT_NE(old, next);
  const auto before = emitted().size();
  // The stop carries the cancelled recording's number, which no longer matches the current one, so
  // it must neither clear the flag nor emit anything.
  stop_and_transcribe(state_, old);
  EXPECT_TRUE(state_->is_recording->load());
  EXPECT_EQ(emitted().size(), before);
}

// On a live stream, whose capture thread still hands over the block it was
// reading while the cancel closes it.
TEST_F(Pipeline, CancelDuringTheTailLeavesNoAudio) {
  core::ManualClock clock;
  auto audio = std::make_shared<core::os::audio::ScriptedAudioSystem>(clock, core::os::audio::ScriptedInputDevice::Script{});
  set_capture_services({audio, &clock, nullptr});
  change([](Settings& s) { s.playSounds = false; });
  transcript("Never typed.\n");
  ASSERT_TRUE(start_capture(state_));
  auto stream = audio->input()->streams().back();
  // One block is in the list before the cancel, so the test shows that audio already captured is
  // dropped as well.
  stream->deliver(0, std::vector<float>(160, 0.5f));
  // This block arrives only while the stream is being closed, and has to be kept out too.
  stream->deliver_on_close(std::vector<float>(160, 0.5f));
  hold_the_tail();
  std::thread stop([&] { stop_and_transcribe(state_); });
  ASSERT_TRUE(core::testing::eventually([&] { return held_.waits().size() == 1; }));
  cancel_recording(*state_);
  held_.let_one_pass();
  stop.join();
  // The capture services point to the clock, a local of this test, so they are cleared before it
  // goes.
  set_capture_services({});
  // One recording-stopped comes from the stop and one from the cancel. The stop then leaves its
  // tail, finds no samples and reports that, without any processing events.
  EXPECT_EQ(emitted(), (std::vector<Emitted>{event("recording-started"), event("recording-stopped"),
                                             event("recording-stopped"),
                                             event("transcription-error", "No audio captured")}));
  EXPECT_TRUE(injected_.empty());
}

// Holds what is posted until the test runs it: the pool, busy elsewhere.
struct HeldTasks final : core::shell::Executor {
  void post(std::function<void()> work) override { held.push_back(std::move(work)); }
  std::vector<std::function<void()>> held;
};

// The hotkey's stop ends the recording on its own lane and leaves the
// transcription to the pool, however long that has to wait.
TEST_F(Pipeline, AHotkeyStopHandsItsTranscriptionToThePool) {
  HeldTasks pool;
  state_->tasks = &pool;
  transcript("Later.\n");
  recording();
  stop_from_hotkey(state_);
  // Nothing beyond the stop itself may be seen until the pool runs the task.
  EXPECT_EQ(emitted(), std::vector<Emitted>{event("recording-stopped")});
  EXPECT_FALSE(state_->is_recording->load());
  ASSERT_EQ(pool.held.size(), 1u);
  pool.held.front()();
  // The list includes the event checked above, so recording-stopped appears once in all and the
  // task does not emit it again.
  EXPECT_EQ(emitted(), processed_then({event("transcription-complete", "Later.")}));
  EXPECT_EQ(injected_, std::vector<std::string>{"Later."});
}

TEST_F(Pipeline, CommandsWhileNothingRecords) {
  core::shell::CommandRegistry registry;
  ASSERT_TRUE(core::shell::add_all(registry, recording_commands(state_)));
  const auto run = [&](const char* name) { return registry.find(name)->run(core::shell::Args(name, nlohmann::json::object())); };
  // Stopping with no recording succeeds with null and emits nothing, whereas cancelling also
  // succeeds but still emits recording-stopped.
  EXPECT_EQ(run("stop_recording"), core::shell::CommandResult(nullptr));
  EXPECT_TRUE(emitted().empty());
  EXPECT_EQ(run("cancel_recording"), core::shell::CommandResult(nullptr));
  EXPECT_EQ(emitted(), std::vector<Emitted>{event("recording-stopped")});
}

}  // namespace
}  // namespace murmelle
