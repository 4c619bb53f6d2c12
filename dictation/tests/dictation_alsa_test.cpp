// One whole dictation: speech played into ALSA's default capture device is
// recorded until the silence stops it, transcribed by the local tool (the
// stand-in of tests/fakes, which keeps the recording it was given), cleaned,
// kept in the history and delivered.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/base/files.hpp"
#include "core/os/audio/fake/file_pcm.hpp"
#include "core/os/audio/linux/alsa_audio.hpp"
#include "core/os/audio/wav.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/step_sleeper.hpp"
#include "core/testing/temp_env.hpp"
#include "core/testing/value_of.hpp"
#include "dictation/capture.hpp"
#include "dictation/tests/file_audio.hpp"
#include "dictation/commands/recording.hpp"
#include "dictation/history.hpp"
#include "dictation/speech/model_catalog.hpp"

namespace murmelle {
namespace {

namespace fs = std::filesystem;
using core::testing::ScopedEnvVar;

// Runs the whole path from microphone to delivery in one process, with files and fakes only at its
// edges. The environment, the fake tool's answer and the converted speech are prepared first,
// because start_capture and the pipeline pick them up once they run. Capture fills the shared
// sample buffer, and SamplesClock turns that buffer's length into time. The stop handler passes
// the recording to stop_and_transcribe, and the inject callback receives the final text. The test
// waits for that callback, then checks the text, the history, the events and the audio the tool
// was given.
TEST(DictationOnAlsa, SpeechBecomesACleanedTranscriptInTheHistoryAndIsTyped) {
  // A tool in either of these places would be found before the fake one, so changing PATH could
  // not replace it.
  if (fs::exists("/usr/local/bin/whisper-cli") || fs::exists("/usr/bin/whisper-cli"))
    GTEST_SKIP() << "a real whisper-cli is installed where the lookup looks first";
  core::testing::IsolatedEnv env;
  fs::create_directories(env.root() / "tmp");
  ScopedEnvVar tmp("TMPDIR", (env.root() / "tmp").string());
  ScopedEnvVar path("PATH", std::string(BELMORIX_FAKES_DIR) + "/whisper:" + std::getenv("PATH"));
  ScopedEnvVar out("FAKE_WHISPER_STDOUT", (env.root() / "out").string());
  ScopedEnvVar keep("FAKE_WHISPER_KEEP", (env.root() / "kept.wav").string());
  // The timestamp line, the indentation and the filler "um" must all be gone by delivery, leaving
  // "Dictation test."
  ASSERT_TRUE(core::files::write_atomic(env.root() / "out", "[00:00.000 --> 00:02.000]\n  um Dictation test.\n", 0600));
  ASSERT_TRUE(core::files::write_atomic(*models::downloader::model_file("base.en"), "model", 0644));

  const fs::path wav = env.root() / "speech.wav", speech = env.root() / "speech.f32", beeps = env.root() / "beeps.raw";
  ASSERT_EQ(core::testing::run_command({"espeak-ng", "-w", wav.string(), "Dictation test."}).exit_code, 0);
  // Mono at 16000 samples a second is what SamplesClock counts on: 16 samples make one
  // millisecond. The 32-bit floats are the layout floats_of copies.
  ASSERT_EQ(core::testing::run_command({"sox", wav.string(), "-t", "raw", "-e", "floating-point", "-b", "32", "-r",
                                        "16000", "-c", "1", speech.string()})
                .exit_code,
            0);
  ASSERT_TRUE(core::os::audio::write_file_pcm_config(env.home(), speech, beeps));

  auto state = make_app_state(Settings{}, core::testing::value_of(open_history_db(env.root() / "history")));
  core::shell::RecordingEmitter events;
  state->events->set_target(&events);
  // Shares the buffer that capture fills, so 32000 samples kept read as 2000 ms, however fast the
  // file is read.
  SamplesClock clock(state->audio_samples);
  // The silence ends the recording, and the pipeline takes it from there.
  set_capture_services({std::make_shared<core::os::audio::AlsaAudioSystem>(), &clock,
                        [](std::shared_ptr<AppState> s, std::uint64_t generation) { stop_and_transcribe(std::move(s), generation); }});
  core::testing::StepSleeper tail(1);
  std::vector<std::string> typed;
  std::mutex typed_mutex;
  PipelineServices services;
  services.sleeper = &tail;
  // Collects the text instead of typing it into a window. The lock is there because the wait below
  // reads the list while the pipeline may be adding to it.
  services.inject = [&](std::string_view text) -> core::Status {
    std::lock_guard lock(typed_mutex);
    typed.emplace_back(text);
    return {};
  };
  set_pipeline_services(std::move(services));

  ASSERT_TRUE(start_capture(state));
  ASSERT_TRUE(core::testing::eventually([&] {
    std::lock_guard lock(typed_mutex);
    return !typed.empty();
  })) << [&] {
    std::string all;
    for (const auto& e : events.emitted())
      if (e.event != "audio-level") all += e.event + " " + e.payload.dump() + "\n";
    return all;
  }();

  EXPECT_EQ(typed, std::vector<std::string>{"Dictation test."});
  // Read with no further wait, so the entry has to be stored by the time the delivery is seen.
  const auto entries = history_entries(*state->history_db, 10);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, "Dictation test.");
  EXPECT_EQ(entries[0].mode, "inject");
  // Level events are left out because their number varies with the recording; the others must come
  // in exactly this order.
  std::vector<std::string> names;
  for (const auto& e : events.emitted())
    if (e.event != "audio-level") names.push_back(e.event);
  EXPECT_EQ(names, (std::vector<std::string>{"recording-started", "recording-stopped", "processing-started",
                                             "processing-stopped", "transcription-complete"}));

  // The tool was handed the recording: 16-bit mono at 16 kHz, the speech at
  // its start.
  const auto kept = core::files::read_file(env.root() / "kept.wav");
  ASSERT_TRUE(kept);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(kept->data()), kept->size());
  auto decoded = core::testing::value_of(core::os::audio::decode_wav(bytes));
  EXPECT_EQ(decoded.channels, 1);
  EXPECT_EQ(decoded.sample_rate, 16000u);
  const std::vector<float> spoken = floats_of(core::files::read_file(speech).value_or(""));
  // Two bytes make one sample. The recording may be longer than the speech, since it runs on into
  // the silence that ends it.
  ASSERT_GE(decoded.data.size() / 2, spoken.size());
  std::size_t close = 0;
  for (std::size_t i = 0; i < spoken.size(); ++i) {
    std::int16_t sample;
    std::memcpy(&sample, decoded.data.data() + 2 * i, 2);
    // The tolerance of 0.001 is about 33 steps of a 16-bit sample, which leaves room for rounding
    // but not for shifted or rescaled audio.
    if (std::abs(sample / 32767.0f - spoken[i]) < 0.001f) ++close;
  }
  EXPECT_EQ(close, spoken.size());

  // The target and both sets of services refer to locals of this test, so they are detached before
  // those locals are destroyed.
  state->events->set_target(nullptr);
  set_capture_services({});
  set_pipeline_services({});
}

}  // namespace
}  // namespace murmelle
