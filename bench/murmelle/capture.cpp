// The microphone capture's cost.
//
//   murmelle_capture <work dir>
//
// ALSA: <work dir>/speech.f32 (60 s of speech, 16 kHz mono float) is the
// capture file of a private ALSA configuration in <work dir> (HOME points
// there). A recording takes the whole file through start_capture, next to
// `arecord` reading the same device into /dev/null; both are measured as
// CPU time per second of audio, the median of nine runs each, alternating.
// The device keeps no time, so the recording's clock is its audio.
//
// Like with like: arecord reads in the blocks our stream reads (periods of
// 50 ms in a 500 ms buffer, the stream's own default), since the device's
// cost goes by the block; at its own default (125 ms periods) it reads 2.5
// times fewer, which is measured too and printed beside. The recordings
// share one state, as the app's do, so only the first one touches the
// pages of the sample buffer for the first time. arecord's figure includes
// its process start and the reading of the ALSA configuration, which our
// recordings after the first do not repeat.
//
// Conversion: 100 s of 48 kHz stereo blocks of 10 ms on the scripted device
// through start_capture; audio seconds per second of wall time.
//
// Prints "alsa_capture_cpu_ms_per_s <ours> arecord_cpu_ms_per_s <theirs>",
// "arecord_own_blocks_cpu_ms_per_s <theirs at arecord's default blocks>",
// "alsa_capture_thread_cpu_ms_per_s <the capture thread's share>" and
// "fake_48k_stereo_realtime_factor <factor>".

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bench/stats.hpp"
#include "core/base/files.hpp"
#include "core/os/audio/fake/file_pcm.hpp"
#include "core/os/audio/fake/scripted_audio.hpp"
#include "core/os/audio/linux/alsa_audio.hpp"
#include "core/testing/command.hpp"
#include "dictation/capture.hpp"
#include "dictation/commands/recording.hpp"

namespace {

namespace fs = std::filesystem;
using murmelle::AppState;
using murmelle::Locked;

constexpr int kRuns = 9;
constexpr std::size_t kRate = 16000;

double cpu_ms(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The recording's audio as its time; tells once `target` samples are kept,
// with the process's CPU time at that moment: ALSA's null device keeps no
// time, so the capture thread goes on reading until it is closed, which a
// real device would not make it do.
class AudioClock final : public core::Clock {
 public:
  AudioClock(std::shared_ptr<Locked<std::vector<float>>> samples, std::size_t target)
      : samples_(std::move(samples)), target_(target) {}
  std::int64_t now_ms() const override {
    std::size_t kept;
    {
      std::lock_guard lock(samples_->mutex);
      kept = samples_->value.size();
    }
    // The opening reads the clock too, on the caller's thread.
    if (std::this_thread::get_id() == opener_) return static_cast<std::int64_t>(kept * 1000 / kRate);
    if (!first_read_.exchange(true)) thread_start_ = cpu_ms(RUSAGE_THREAD);
    if (kept >= target_ && !told_.exchange(true)) {
      thread_ms_ = cpu_ms(RUSAGE_THREAD) - thread_start_;
      reached_.set_value(cpu_ms(RUSAGE_SELF));
    }
    return static_cast<std::int64_t>(kept * 1000 / kRate);
  }
  std::future<double> reached() { return reached_.get_future(); }
  // The capture thread's own share, from its first block; valid once reached.
  double thread_ms() const { return thread_ms_; }

 private:
  std::shared_ptr<Locked<std::vector<float>>> samples_;
  std::size_t target_;
  mutable std::atomic<bool> told_{false};
  const std::thread::id opener_ = std::this_thread::get_id();
  mutable std::atomic<bool> first_read_{false};
  mutable double thread_start_ = 0;
  mutable double thread_ms_ = 0;
  mutable std::promise<double> reached_;
};

struct OurCost {
  double process_ms;
  double capture_thread_ms;
};

// CPU milliseconds of one recording of the whole file, ended as a cancel
// ends it.
OurCost ours(const std::shared_ptr<AppState>& state, std::size_t samples) {
  AudioClock clock(state->audio_samples, samples);
  auto reached = clock.reached();
  murmelle::set_capture_services({std::make_shared<core::os::audio::AlsaAudioSystem>(), &clock, nullptr});
  const double before = cpu_ms(RUSAGE_SELF);
  if (auto started = murmelle::start_capture(state); !started) {
    std::fprintf(stderr, "%s\n", started.error().message().c_str());
    std::exit(1);
  }
  if (reached.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "the recording did not take the whole file\n");
    std::exit(1);
  }
  murmelle::cancel_recording(*state);
  return {reached.get() - before, clock.thread_ms()};
}

// With no blocks given, arecord's own.
double theirs(double seconds, const std::vector<std::string>& blocks) {
  std::vector<std::string> argv = {"arecord", "-q", "-D", "default", "-f", "FLOAT_LE", "-r", "16000", "-c", "1",
                                   "-t", "raw", "-d", std::to_string(static_cast<int>(seconds)), "/dev/null"};
  argv.insert(argv.begin() + 1, blocks.begin(), blocks.end());
  const double before = cpu_ms(RUSAGE_CHILDREN);
  auto r = core::testing::run_command(argv);
  if (r.exit_code != 0) {
    std::fprintf(stderr, "arecord failed\n");
    std::exit(1);
  }
  return cpu_ms(RUSAGE_CHILDREN) - before;
}

double conversion_factor() {
  core::ManualClock clock(0);
  core::os::audio::ScriptedInputDevice::Script script;
  script.ranges = std::vector<core::os::audio::ConfigRange>{{2, 48000, 48000, 480, 48000, core::os::audio::SampleFormat::f32}};
  auto audio = std::make_shared<core::os::audio::ScriptedAudioSystem>(clock, script);
  murmelle::set_capture_services({audio, &clock, nullptr});
  auto state = std::make_shared<AppState>();
  state->settings->value.playSounds = false;
  constexpr int kBlocks = 10'000;  // 100 s
  std::vector<float> block(2 * 480);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = 0.5f * std::sin(0.05 * static_cast<double>(i));
  if (!murmelle::start_capture(state)) std::exit(1);
  auto stream = audio->input()->streams().back();
  const auto start = std::chrono::steady_clock::now();
  for (int b = 0; b < kBlocks; ++b) stream->deliver(b * 10, block);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  murmelle::close_capture(*state, state->recording_generation->load());
  if (state->audio_samples->value.size() != static_cast<std::size_t>(kBlocks) * 160) {
    std::fprintf(stderr, "the conversion kept %zu samples\n", state->audio_samples->value.size());
    std::exit(1);
  }
  return kBlocks * 0.01 / wall;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: murmelle_capture <work dir>\n");
    return 2;
  }
  const fs::path work = argv[1];
  const fs::path speech = work / "speech.f32";
  const std::size_t samples = fs::file_size(speech) / sizeof(float);
  ::setenv("HOME", work.c_str(), 1);
  if (!core::os::audio::write_file_pcm_config(work, speech, "/dev/null")) return 1;
  const double seconds = static_cast<double>(samples) / kRate;

  auto state = std::make_shared<AppState>();
  state->settings->value.playSounds = false;
  const std::vector<std::string> our_blocks = {"--period-time=50000", "--buffer-time=500000"};
  std::vector<double> mine, thread, arecord, arecord_own;
  for (int run = 0; run < kRuns; ++run) {
    const OurCost cost = ours(state, samples);
    mine.push_back(cost.process_ms / seconds);
    thread.push_back(cost.capture_thread_ms / seconds);
    arecord.push_back(theirs(seconds, our_blocks) / seconds);
    arecord_own.push_back(theirs(seconds, {}) / seconds);
  }
  std::printf("alsa_capture_cpu_ms_per_s %.4f arecord_cpu_ms_per_s %.4f\n", bench::median(mine),
              bench::median(arecord));
  std::printf("arecord_own_blocks_cpu_ms_per_s %.4f\n", bench::median(arecord_own));
  std::printf("alsa_capture_thread_cpu_ms_per_s %.4f\n", bench::median(thread));
  std::printf("fake_48k_stereo_realtime_factor %.0f\n", conversion_factor());
  return 0;
}
