// A recording through ALSA: the default device of a private ALSA
// configuration reads espeak-ng's speech (16 kHz float, made by sox) from a
// file and plays into another. ALSA's null device keeps no time, so the
// recording's clock here is the audio itself: the samples kept so far.

#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include "core/base/files.hpp"
#include "core/os/audio/fake/file_pcm.hpp"
#include "core/os/audio/linux/alsa_audio.hpp"
#include "core/shell/events.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/temp_env.hpp"
#include "dictation/capture.hpp"
#include "dictation/tests/file_audio.hpp"
#include "dictation/sounds.hpp"

namespace murmelle {
namespace {

namespace fs = std::filesystem;

TEST(RecordingOnAlsa, SpeechIsCapturedAsItIsTheBeepLandsAndSilenceStops) {
  core::testing::IsolatedEnv env;
  const fs::path wav = env.root() / "speech.wav", speech = env.root() / "speech.f32", beeps = env.root() / "beeps.raw";
  ASSERT_EQ(core::testing::run_command({"espeak-ng", "-w", wav.string(), "Dictation test. One, two, three."}).exit_code, 0);
  ASSERT_EQ(core::testing::run_command({"sox", wav.string(), "-t", "raw", "-e", "floating-point", "-b", "32", "-r",
                                        "16000", "-c", "1", speech.string()})
                .exit_code,
            0);
  const std::vector<float> spoken = floats_of(core::files::read_file(speech).value_or(""));
  ASSERT_GT(spoken.size(), 16000u);
  ASSERT_TRUE(core::os::audio::write_file_pcm_config(env.home(), speech, beeps));

  auto state = std::make_shared<AppState>();
  state->settings->value.playSounds = true;
  core::shell::RecordingEmitter events;
  state->events->set_target(&events);
  SamplesClock clock(state->audio_samples);
  auto stopped = std::make_shared<std::promise<std::uint64_t>>();
  set_capture_services({std::make_shared<core::os::audio::AlsaAudioSystem>(), &clock,
                        [stopped](std::shared_ptr<AppState>, std::uint64_t generation) { stopped->set_value(generation); }});

  core::testing::CapturedOutput output;
  ASSERT_TRUE(start_capture(state));
  auto stop = stopped->get_future();
  ASSERT_EQ(stop.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  EXPECT_EQ(stop.get(), state->recording_generation->load());
  close_capture(*state, state->recording_generation->load());
  output.restore();

  std::vector<float> kept;
  {
    std::lock_guard lock(state->audio_samples->mutex);
    kept = state->audio_samples->value;
  }
  ASSERT_GT(kept.size(), spoken.size());
  EXPECT_TRUE(std::equal(spoken.begin(), spoken.end(), kept.begin())) << "the speech came back changed";
  EXPECT_TRUE(std::all_of(kept.begin() + spoken.size(), kept.end(), [](float s) { return s == 0.0f; }));
  // Two seconds of silence at most after the speech's end (its own quiet
  // tail counts too), and a block more.
  EXPECT_LT(kept.size(), spoken.size() + 32000 + 4000);

  const std::string start_data(start_sound().begin() + 44, start_sound().end());
  EXPECT_TRUE(core::testing::eventually([&] { return core::files::read_file(beeps).value_or("") == start_data; }));
  EXPECT_EQ(events.emitted().front().event, "recording-started");
  EXPECT_NE(output.out().find("Audio capture device: default"), std::string::npos) << output.out();
  EXPECT_NE(output.out().find("Audio config: channels=1, rate=16000, buffer=default"), std::string::npos);
  state->events->set_target(nullptr);
  set_capture_services({});
}

}  // namespace
}  // namespace murmelle
