// Recording on the scripted microphone: the configuration asked for, the
// samples kept, levels, the silence stop and the 120 s limit, and the start's
// events and failures.

#include "dictation/capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/os/audio/fake/scripted_audio.hpp"
#include "core/shell/events.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/eventually.hpp"
#include "dictation/capture_config.hpp"
#include "dictation/capture_convert.hpp"
#include "dictation/sounds.hpp"

namespace murmelle {
namespace {

using core::os::audio::ConfigRange;
using core::os::audio::SampleFormat;
using core::os::audio::ScriptedAudioSystem;
using core::os::audio::ScriptedInputDevice;
using core::os::audio::ScriptedInputStream;
using core::os::audio::StreamConfig;
using Emitted = core::shell::RecordingEmitter::Emitted;

// The manual clock's reading when a stream opens. Tests write block times as offsets from it, in
// milliseconds.
constexpr std::int64_t kOpenedAt = 1'000'000;

// Builds an expected emission to compare with recorded ones. The first field stays empty, and an
// event without data carries a null payload, which is also the default here.
Emitted event(std::string name, core::json::Json payload = nullptr) {
  return {std::nullopt, std::move(name), std::move(payload)};
}

// Joins a fresh AppState to a recording emitter, a manual clock and a scripted microphone. A test
// calls use() before start_capture(), since SetUp() installs no audio system; it then feeds blocks
// through stream() and reads the outcome back through samples(), stops() and named().
class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    state_->events->set_target(&events_);
    // Sounds are off unless a test turns them on, so the start sound does not mix into tests about
    // something else.
    state_->settings->value.playSounds = false;
  }
  // The stream is closed first, while the emitter and the clock still exist. The shared state and
  // the capture services hold plain pointers to these two members, so both pointers are dropped
  // before the fixture goes away.
  void TearDown() override {
    close_capture(*state_, state_->recording_generation->load());
    state_->events->set_target(nullptr);
    set_capture_services({});
  }

  void use(std::shared_ptr<ScriptedAudioSystem> audio) {
    audio_ = std::move(audio);
    auto stops = stops_;
    // The stop callback does not stop anything: it only notes which generation asked for it. It
    // holds the list by shared pointer and not through the fixture, so a late call still finds it
    // alive.
    set_capture_services({audio_, &clock_, [stops](std::shared_ptr<AppState>, std::uint64_t generation) {
                            std::lock_guard lock(stops->mutex);
                            stops->value.push_back(generation);
                          }});
  }
  void use(ScriptedInputDevice::Script script) { use(std::make_shared<ScriptedAudioSystem>(clock_, std::move(script))); }

  // The stream opened last, or null when none was; a test that starts twice must keep the first
  // one itself.
  std::shared_ptr<ScriptedInputStream> stream() const {
    auto streams = audio_->input()->streams();
    return streams.empty() ? nullptr : streams.back();
  }
  // Copies under the lock, so the caller can compare at leisure while the recording may still be
  // adding samples.
  std::vector<float> samples() const {
    std::lock_guard lock(state_->audio_samples->mutex);
    return state_->audio_samples->value;
  }
  std::vector<std::uint64_t> stops() const {
    std::lock_guard lock(stops_->mutex);
    return stops_->value;
  }
  std::vector<Emitted> named(const std::string& name) const {
    std::vector<Emitted> out;
    for (auto& e : events_.emitted())
      if (e.event == name) out.push_back(e);
    return out;
  }

  core::ManualClock clock_{kOpenedAt};
  core::shell::RecordingEmitter events_;
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  std::shared_ptr<ScriptedAudioSystem> audio_;
  std::shared_ptr<Locked<std::vector<std::uint64_t>>> stops_ = std::make_shared<Locked<std::vector<std::uint64_t>>>();
};

// The output length is the frame count divided by rate / 16000, cut down. At 44.1 kHz, 12 frames /
// 2.75625 gives 4 samples, from indices 0, 2, 5 and 8; index 11 exists but is not taken. Stereo is
// averaged before frames are picked: at 48 kHz the six frames average 2, 6, 10, 3, 7 and 11, and
// the first of each three leaves 2 and 3.
TEST(CaptureConversion, BlocksBecomeMonoAt16k) {
  struct Case {
    const char* what;
    std::uint16_t channels;
    std::uint32_t rate;
    std::vector<float> in;
    std::vector<float> out;
  } cases[] = {
      {"16 kHz mono is taken as it is", 1, 16000, {0.25f, -0.5f, 1.0f}, {0.25f, -0.5f, 1.0f}},
      {"48 kHz takes every third", 1, 48000, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 3, 6}},
      {"44.1 kHz takes floor(i x 2.75625)", 1, 44100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 2, 5, 8}},
      {"8 kHz takes each sample twice", 1, 8000, {1, 2, 3}, {1, 1, 2, 2, 3, 3}},
      {"stereo frames are averaged", 2, 16000, {1, 3, 0.5f, -0.5f}, {2, 0}},
      {"stereo at 48 kHz: averaged, every third frame", 2, 48000, {1, 3, 5, 7, 9, 11, 2, 4, 6, 8, 10, 12}, {2, 3}},
      {"a partial last frame is left out", 2, 16000, {1, 3, 7}, {2}},
      {"an empty block", 1, 48000, {}, {}},
      {"no channels counts as mono", 0, 16000, {0.5f}, {0.5f}},
      {"a rate of 0 gives nothing", 1, 0, {0.5f}, {}},
  };
  // One buffer for every case, as the capture keeps one for every block:
  // each result replaces the last, longer or shorter.
  std::vector<float> out(16, 9.0f);
  for (const auto& c : cases) {
    // The result is a view of the samples, copied out before the next case reuses the buffer.
    const auto block = audio::to_mono_16k(c.in, c.channels, c.rate, out);
    EXPECT_EQ(std::vector<float>(block.begin(), block.end()), c.out) << c.what;
  }
}

TEST(CaptureConversion, LevelIsTheRootMeanSquare) {
  // An empty block has a level of 0, not the NaN that dividing by its length would give.
  EXPECT_EQ(audio::block_level({}), 0.0f);
  // The squares 0.36 and 0.64 average 0.5; the signs do not matter.
  EXPECT_FLOAT_EQ(audio::block_level(std::vector<float>{0.6f, -0.8f}), std::sqrt(0.5f));
  // A block of one value measures exactly that value: the silence threshold
  // compares against what the block holds.
  EXPECT_EQ(audio::block_level(std::vector<float>(320, 0.03f)), 0.03f);
}

// Pins how a range is chosen and what its blocks turn into. Only f32 ranges count, the channel
// count nearest to one comes first, and a range that covers 16 kHz is opened at that rate,
// otherwise at its maximum. The kept samples prove that the conversion uses the opened
// configuration: two channels at 44.1 kHz make three frames of six values, 3 / 2.75625 leaves one
// sample, and the first frame averages to 0.375.
TEST_F(Recording, ConfigurationFollowsTheDeviceRanges) {
  // Used when no range is f32. Only its channels and rate carry over: the opened configuration has
  // no fixed buffer size and asks for f32.
  const StreamConfig default_i16{2, 44100, 1024, SampleFormat::i16};
  struct Case {
    const char* what;
    std::vector<ConfigRange> ranges;
    StreamConfig opened;
    std::vector<float> block;
    std::vector<float> kept;
  } cases[] = {
      {"mono f32 covering 16 kHz is opened at 16 kHz, blocks kept unchanged",
       {{1, 8000, 48000, 64, 8192, SampleFormat::f32}},
       {1, 16000, std::nullopt, SampleFormat::f32},
       {0.1f, 0.2f, 0.3f},
       {0.1f, 0.2f, 0.3f}},
      {"mono 48 kHz sorts before stereo 44.1-48 kHz; every third sample",
       {{2, 44100, 48000, 64, 8192, SampleFormat::f32}, {1, 48000, 48000, 64, 8192, SampleFormat::f32}},
       {1, 48000, std::nullopt, SampleFormat::f32},
       {0, 1, 2, 3, 4, 5},
       {0, 3}},
      {"without f32 the default configuration, still opened for f32",
       {{1, 16000, 16000, 64, 8192, SampleFormat::i16}},
       {2, 44100, std::nullopt, SampleFormat::f32},
       {0.5f, 0.25f, 0, 0, 0, 0},
       {0.375f}},
      {"only f32 counts, even when an i16 range sorts first",
       {{1, 16000, 16000, 64, 8192, SampleFormat::i16}, {2, 8000, 8000, 64, 8192, SampleFormat::f32}},
       {2, 8000, std::nullopt, SampleFormat::f32},
       {0.5f, 0.25f},
       {0.375f, 0.375f}},
      {"a range not covering 16 kHz is opened at its maximum",
       {{1, 22050, 44100, 64, 8192, SampleFormat::f32}, {1, 4000, 8000, 64, 8192, SampleFormat::f32}},
       {1, 8000, std::nullopt, SampleFormat::f32},
       {0.5f},
       {0.5f, 0.5f}},
      {"0 channels is one from mono; equal keys keep the device's order",
       {{2, 16000, 16000, 64, 8192, SampleFormat::f32}, {0, 16000, 16000, 64, 8192, SampleFormat::f32}},
       {2, 16000, std::nullopt, SampleFormat::f32},
       {0.5f, 0.25f},
       {0.375f}},
      {"the same two the other way round",
       {{0, 16000, 16000, 64, 8192, SampleFormat::f32}, {2, 16000, 16000, 64, 8192, SampleFormat::f32}},
       {0, 16000, std::nullopt, SampleFormat::f32},
       {0.5f, 0.25f},
       {0.5f, 0.25f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    use({.ranges = c.ranges, .default_config = default_i16});
    ASSERT_TRUE(start_capture(state_));
    ASSERT_TRUE(stream());
    EXPECT_EQ(stream()->config(), c.opened);
    stream()->deliver(kOpenedAt, c.block);
    // Read straight after deliver() with no waiting, so a block must have been stored by the time
    // that call returns.
    EXPECT_EQ(samples(), c.kept);
    close_capture(*state_, state_->recording_generation->load());
    // A start changes nothing while this flag is set, so the next case would open no stream if it
    // stayed on.
    state_->is_recording->store(false);
  }
}

// The two limits treat their last block differently. The block that completes 2000 ms of silence
// is still kept, while the one that arrives at 120 s is dropped; after either, further blocks are
// ignored.
TEST_F(Recording, SilenceAndTheTimeLimitEndTheRecording) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Block {
    std::int64_t at;  // ms after the stream opened
    float value;
    std::size_t count;
    // Whether the block's samples should reach the recording.
    bool kept;
  };
  // Silence lasts from the first quiet block's time to the current one's. With a loud block at
  // 1500 and quiet from 1600, the stop comes at 3600, not at 2000. NaN is not below the threshold,
  // so it breaks the silence like a loud block: the count restarts at 2500, and 4499 is only 1999
  // ms later.
  struct Case {
    const char* what;
    std::vector<Block> blocks;
    bool stops;
  } cases[] = {
      {"0.03 is not silent", {{0, 0.03f, 160, true}, {2000, 0.03f, 160, true}, {4000, 0.03f, 160, true}}, false},
      {"0.0299 for 1 999 ms goes on",
       {{0, 0.0299f, 160, true}, {1999, 0.0299f, 160, true}, {1999, 0.5f, 160, true}},
       false},
      {"0.0299 for 2 000 ms stops: that block is kept, the next dropped",
       {{0, 0.0299f, 160, true}, {1000, 0.0299f, 160, true}, {2000, 0.0299f, 160, true}, {2001, 0.5f, 160, false}},
       true},
      {"silence is counted from its first block",
       {{0, 0.5f, 160, true}, {500, 0.0f, 160, true}, {2499, 0.0f, 160, true}, {2500, 0.0f, 160, true},
        {2600, 0.0f, 160, false}},
       true},
      {"a loud block starts the count again",
       {{0, 0.0f, 160, true}, {1500, 0.5f, 160, true}, {1600, 0.0f, 160, true}, {3599, 0.0f, 160, true},
        {3600, 0.0f, 160, true}, {3601, 0.0f, 160, false}},
       true},
      {"a block that is not a number is not silent",
       {{0, 0.0f, 160, true}, {1000, nan, 160, true}, {2500, 0.0f, 160, true}, {4499, 0.0f, 160, true}},
       false},
      {"empty blocks are silent", {{0, 0.0f, 0, true}, {2000, 0.0f, 0, true}, {2001, 0.5f, 160, false}}, true},
      {"at 120 s the block is dropped and the recording stops",
       {{0, 0.5f, 160, true}, {60000, 0.5f, 160, true}, {119999, 0.5f, 160, true}, {120000, 0.5f, 160, false},
        {120001, 0.5f, 160, false}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is shared by all cases, so an earlier stop would otherwise count for this one.
    stops_->value.clear();
    use(ScriptedInputDevice::Script{});
    clock_.set(kOpenedAt);
    ASSERT_TRUE(start_capture(state_));
    // Read after the start, which gives each recording a new number.
    const std::uint64_t generation = state_->recording_generation->load();
    std::size_t expected = 0;
    for (const Block& b : c.blocks) {
      stream()->deliver(kOpenedAt + b.at, std::vector<float>(b.count, b.value));
      if (b.kept) expected += b.count;
      // Checked after each block, so a failure names the first block that was wrongly kept or
      // dropped.
      EXPECT_EQ(samples().size(), expected) << "block at " << b.at;
    }
    if (c.stops) {
      // The request may arrive a little after the block that caused it, hence the wait.
      EXPECT_TRUE(core::testing::eventually([&] { return !stops().empty(); }));
      // A single entry, although some cases go on delivering blocks after the stop.
      EXPECT_EQ(stops(), std::vector<std::uint64_t>{generation});
    }
    close_capture(*state_, generation);
    state_->is_recording->store(false);
    if (!c.stops) {
      EXPECT_TRUE(stops().empty());
    }
  }
}

// A device that delivers faster than real time (or a clock that stands
// still) fills 120 s of samples long before 120 s have passed: the
// recording stops there and holds exactly that much.
TEST_F(Recording, ARecordingHoldsAtMost120sOfSamplesWhateverTheClockSays) {
  // 130 blocks of 16000 samples offer 2080000, all stamped 1 ms after the opening, so neither the
  // silence rule nor the time limit can end this recording. Exactly 1920000 are kept, and the ten
  // blocks left over bring no second stop.
  use(ScriptedInputDevice::Script{});
  ASSERT_TRUE(start_capture(state_));
  const std::uint64_t generation = state_->recording_generation->load();
  const std::vector<float> second(16000, 0.5f);
  for (int s = 0; s < 130; ++s) stream()->deliver(kOpenedAt + 1, second);
  EXPECT_EQ(samples().size(), 120u * 16000u);
  EXPECT_TRUE(core::testing::eventually([&] { return stops() == std::vector<std::uint64_t>{generation}; }));
}

TEST_F(Recording, LevelsGoOutAtMostEvery50msFromTheOpening) {
  use(ScriptedInputDevice::Script{});
  ASSERT_TRUE(start_capture(state_));
  const float inf = std::numeric_limits<float>::infinity();
  // The blocks at 0, 10 and 49 ms come too early. The one at 50 is sent, 99 is only 49 ms after
  // it, and 100 and 150 are sent again. The blocks hold one repeated value, so each level equals
  // that value.
  for (auto [at, value] : std::vector<std::pair<std::int64_t, float>>{
           {0, 0.9f}, {10, 0.9f}, {49, 0.9f}, {50, 0.5f}, {99, 0.9f}, {100, 0.25f}, {150, inf}})
    stream()->deliver(kOpenedAt + at, std::vector<float>(16, value));
  ASSERT_TRUE(core::testing::eventually([&] { return named("audio-level").size() == 3; }));
  close_capture(*state_, state_->recording_generation->load());
  // The whole list is compared, so a level sent too early would show up. The infinite level goes
  // out with a null payload, as JSON has no number for it.
  EXPECT_EQ(named("audio-level"),
            (std::vector<Emitted>{event("audio-level", 0.5), event("audio-level", 0.25), event("audio-level")}));
  EXPECT_EQ(events_.emitted().front(), event("recording-started"));
}

// Each way of failing to open must look the same from outside: "recording-started" followed by
// "recording-stopped", the flag cleared and the cause in the returned error behind one common
// prefix.
TEST_F(Recording, AFailedOpenSendsStartedThenStoppedAndTheError) {
  using Script = ScriptedInputDevice::Script;
  Script no_ranges;
  no_ranges.ranges = core::fail("Reading the audio device's configurations failed: Input/output error");
  Script no_default;
  // With only an i16 range on offer, the capture has to ask for the default configuration, which
  // is where this script fails.
  no_default.ranges = std::vector<ConfigRange>{{1, 16000, 16000, 64, 64, SampleFormat::i16}};
  no_default.default_config = core::fail("Choosing the audio device's rate failed: Invalid argument");
  Script no_stream;
  no_stream.open = core::fail("Opening audio device \"default\" failed: Device or resource busy");
  struct Case {
    const char* what;
    std::shared_ptr<ScriptedAudioSystem> audio;
    std::string error;
  } cases[] = {
      {"no device", std::make_shared<ScriptedAudioSystem>(),
       "Failed to start audio capture: No audio input device found"},
      {"ranges unreadable", std::make_shared<ScriptedAudioSystem>(clock_, no_ranges),
       "Failed to start audio capture: Reading the audio device's configurations failed: Input/output error"},
      {"default unreadable", std::make_shared<ScriptedAudioSystem>(clock_, no_default),
       "Failed to start audio capture: Choosing the audio device's rate failed: Invalid argument"},
      {"stream refused", std::make_shared<ScriptedAudioSystem>(clock_, no_stream),
       "Failed to start audio capture: Opening audio device \"default\" failed: Device or resource busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A separate emitter for each case, so its list holds this start's events alone.
    core::shell::RecordingEmitter events;
    state_->events->set_target(&events);
    // A leftover sample from an earlier recording; it must be gone even though the start fails.
    state_->audio_samples->value = {0.5f};
    use(c.audio);
    auto started = start_capture(state_);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message(), c.error);
    EXPECT_FALSE(state_->is_recording->load());
    EXPECT_TRUE(samples().empty());
    EXPECT_EQ(events.emitted(), (std::vector<Emitted>{event("recording-started"), event("recording-stopped")}));
    // Points the state back at the fixture's emitter before the local one is destroyed.
    state_->events->set_target(&events_);
  }
}

TEST_F(Recording, AStartWhileRecordingChangesNothing) {
  state_->settings->value.playSounds = true;
  use(ScriptedInputDevice::Script{});
  // Only the flag is set, with no stream behind it, so any stream, event or new generation seen
  // below could come only from the start.
  state_->is_recording->store(true);
  state_->audio_samples->value = {0.5f, 0.25f};
  ASSERT_TRUE(start_capture(state_));
  EXPECT_TRUE(events_.emitted().empty());
  EXPECT_EQ(samples(), (std::vector<float>{0.5f, 0.25f}));
  EXPECT_TRUE(audio_->input()->streams().empty());
  EXPECT_EQ(state_->recording_generation->load(), 0u);
  // The marker shows the sound thread that a start would have begun came first.
  play_feedback_sound(stop_sound());
  // Sounds are on here, so a start that had gone ahead would have put its own sound in this list.
  EXPECT_EQ(audio_->played(1), std::vector<std::vector<std::uint8_t>>{stop_sound()});
}

TEST_F(Recording, TheStartSoundPlaysOnlyWhenSoundsAreOn) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    state_->settings->value.playSounds = on;
    use(ScriptedInputDevice::Script{});
    ASSERT_TRUE(start_capture(state_));
    // Played in both rounds, so there is something to wait for even when the start should be
    // silent.
    play_feedback_sound(stop_sound());
    std::vector<std::vector<std::uint8_t>> expected{stop_sound()};
    if (on) expected.push_back(start_sound());
    auto played = audio_->played(expected.size());
    // The two sounds may be played in either order, so both lists are sorted before they are
    // compared.
    std::ranges::sort(played);
    std::ranges::sort(expected);
    EXPECT_EQ(played, expected);
    close_capture(*state_, state_->recording_generation->load());
    state_->is_recording->store(false);
  }
}

TEST_F(Recording, OnlyItsOwnGenerationClosesARecording) {
  use(ScriptedInputDevice::Script{});
  ASSERT_TRUE(start_capture(state_));
  const std::uint64_t generation = state_->recording_generation->load();
  auto first = stream();
  // A close that carries an older number, such as a late stop from an earlier recording, must
  // leave the current stream open and still taking samples.
  close_capture(*state_, generation - 1);
  EXPECT_FALSE(first->closed());
  first->deliver(kOpenedAt, std::vector<float>(4, 0.5f));
  EXPECT_EQ(samples().size(), 4u);

  close_capture(*state_, generation);
  EXPECT_TRUE(first->closed());
  // A block that turns up after the close adds nothing, so the count stays at 4.
  first->deliver(kOpenedAt + 10, std::vector<float>(4, 0.5f));
  EXPECT_EQ(samples().size(), 4u);
  // Closing also empties the state's slot, so no reference to the closed stream is left there.
  EXPECT_EQ(state_->audio_stream->value, nullptr);
}

TEST_F(Recording, ANewRecordingClosesAStreamNothingClosed) {
  use(ScriptedInputDevice::Script{});
  ASSERT_TRUE(start_capture(state_));
  auto first = stream();
  state_->is_recording->store(false);  // ended without its stream being closed
  // The flag is down but the old stream is still open, so the start itself has to close it before
  // the new one takes its place.
  ASSERT_TRUE(start_capture(state_));
  EXPECT_TRUE(first->closed());
  EXPECT_FALSE(stream()->closed());
  // Both starts went through, each adding one.
  EXPECT_EQ(state_->recording_generation->load(), 2u);
}

TEST_F(Recording, StreamErrorsAreLoggedAndTheRecordingGoesOn) {
  use(ScriptedInputDevice::Script{});
  ASSERT_TRUE(start_capture(state_));
  core::testing::CapturedOutput output;
  // An error reported by the stream is not an end: the block after it is still kept and the flag
  // stays set.
  stream()->report(core::Error("buffer overrun"));
  stream()->deliver(kOpenedAt, std::vector<float>(4, 0.5f));
  // Output goes back to normal before the checks, so their own messages are not swallowed.
  output.restore();
  EXPECT_NE(output.err().find("Audio stream error: buffer overrun"), std::string::npos) << output.err();
  EXPECT_EQ(samples().size(), 4u);
  EXPECT_TRUE(state_->is_recording->load());
}

}  // namespace
}  // namespace murmelle
