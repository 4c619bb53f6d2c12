// A recording's stop carried to its delivery, with a speech tool that
// answers at once: what the pipeline itself costs around the tool.
//
//   murmelle_delivery <directory holding the whisper-cli stand-in>
//
// A private environment (HOME, the XDG directories, TMPDIR), the stand-in of
// tests/fakes first on PATH answering one line, a downloaded model file and
// 200 entries in the history. Each run leaves a 5 s recording in the state
// and times stop_and_transcribe from its call to the injection (a recording
// injector marks the time). The one-second tail is an injected sleeper that
// lets every wait pass at once, and the stop sound a hook that only counts.
// The median over 300 runs, after 20 that warm the caches.
//
// The stand-in alone, started as the pipeline starts it (core::proc::run with
// the same arguments on a WAV file of the same recording), is timed after
// each stop: the share of the time that is the child process.
//
// The goal's figure runs from the stand-in's end (the time it writes as its
// last step) to the injection: what the pipeline adds once the tool is done.
//
// Prints "exit_to_injection_ms <median>", "stop_to_injection_ms <median>",
// "tool_alone_ms <median>" and "history_rows <rows after the runs>".

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bench/stats.hpp"
#include "core/base/files.hpp"
#include "core/proc/process.hpp"
#include "core/proc/which.hpp"
#include "core/testing/step_sleeper.hpp"
#include "core/testing/temp_env.hpp"
#include "core/testing/value_of.hpp"
#include "dictation/commands/recording.hpp"
#include "dictation/history.hpp"
#include "dictation/speech/model_catalog.hpp"
#include "dictation/speech/wav.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 20;
constexpr int kRuns = 300;
constexpr std::size_t kRecordingSamples = 5 * 16000;
constexpr const char* kSaid = "Deploy the cluster tomorrow morning.";

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}

std::vector<float> speech_like() {
  std::vector<float> samples(kRecordingSamples);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.3f * static_cast<float>(std::sin(0.07 * static_cast<double>(i)));
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: murmelle_delivery <directory holding the whisper-cli stand-in>\n");
    return 2;
  }
  for (const char* p : {"/usr/local/bin/whisper-cli", "/opt/homebrew/bin/whisper-cli", "/usr/bin/whisper-cli"})
    if (fs::exists(p)) fail(std::string("a real whisper-cli is installed at ") + p + ", where the lookup looks first");

  core::testing::IsolatedEnv env;
  fs::create_directories(env.root() / "tmp");
  core::testing::ScopedEnvVar tmp("TMPDIR", (env.root() / "tmp").string());
  core::testing::ScopedEnvVar path("PATH", std::string(argv[1]) + ":" + std::getenv("PATH"));
  core::testing::ScopedEnvVar out("FAKE_WHISPER_STDOUT", (env.root() / "out").string());
  const fs::path exited_file = env.root() / "exited";
  std::optional<core::testing::ScopedEnvVar> exited;
  if (!core::files::write_atomic(env.root() / "out", std::string("  um ") + kSaid + "\n", 0600)) fail("writing the answer failed");
  const auto model = murmelle::models::downloader::model_file("base.en");
  if (!model || !core::files::write_atomic(*model, "model", 0644)) fail("writing the model file failed");

  auto state = murmelle::make_app_state(murmelle::Settings{},
                                        core::testing::value_of(murmelle::open_history_db(env.root() / "history")));
  for (int i = 0; i < murmelle::kHistoryKept; ++i)
    if (!murmelle::add_history_entry(*state->history_db, "An earlier dictation number " + std::to_string(i), "inject"))
      fail("filling the history failed");

  core::testing::StepSleeper tail(std::numeric_limits<std::size_t>::max());
  int stop_sounds = 0;
  std::optional<Clock::time_point> injected_at;
  std::chrono::system_clock::time_point injected_wall;
  std::string injected;
  murmelle::PipelineServices services;
  services.sleeper = &tail;
  services.load_key = [](std::string_view) { return std::optional<std::string>(); };
  services.play_stop_sound = [&] { ++stop_sounds; };
  services.inject = [&](std::string_view text) -> core::Status {
    injected_at = Clock::now();
    injected_wall = std::chrono::system_clock::now();
    injected = text;
    return {};
  };
  murmelle::set_pipeline_services(std::move(services));

  const std::vector<float> recording = speech_like();
  const auto tool = core::proc::which("whisper-cli");
  if (!tool) fail("no whisper-cli stand-in in " + std::string(argv[1]));
  const auto wav = core::testing::value_of(murmelle::audio::encode_wav_bytes(recording));
  const fs::path wav_file = env.root() / "alone.wav";
  if (!core::files::write_atomic(wav_file, wav, 0600)) fail("writing the WAV failed");

  // One stop, then the stand-in alone: a load that comes and goes on the
  // machine weighs on both alike.
  std::vector<double> pipeline_ms, exit_ms, tool_ms;
  for (int run = 0; run < kWarmUp + kRuns; ++run) {
    exited.emplace("FAKE_WHISPER_EXITED", exited_file.string());
    state->recording_generation->fetch_add(1);
    state->is_recording->store(true);
    {
      std::lock_guard lock(state->audio_samples->mutex);
      state->audio_samples->value = recording;
    }
    injected_at.reset();
    const auto stop = Clock::now();
    murmelle::stop_and_transcribe(state);
    if (!injected_at || injected != kSaid) fail("run " + std::to_string(run) + " delivered \"" + injected + "\"");
    const auto stamp = core::files::read_file(exited_file);
    const long long ns = stamp ? std::strtoll(stamp->c_str(), nullptr, 10) : 0;
    if (ns <= 0) fail("the stand-in wrote no end time");
    const auto tool_end = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(ns)));
    exited.reset();

    const auto start = Clock::now();
    auto done = core::proc::run({.argv = {*tool, "--model", model->string(), "--file", wav_file.string(),
                                          "--no-timestamps", "--language", "en", "--output-txt", "--print-special",
                                          "false"},
                                 .time_limit = std::chrono::seconds(10)});
    const auto end = Clock::now();
    if (!done || !done->status.success()) fail("the stand-in alone failed");
    if (run < kWarmUp) continue;
    pipeline_ms.push_back(ms_between(stop, *injected_at));
    exit_ms.push_back(std::chrono::duration<double, std::milli>(injected_wall - tool_end).count());
    tool_ms.push_back(ms_between(start, end));
  }
  if (stop_sounds != kWarmUp + kRuns) fail("the stop sound was asked for " + std::to_string(stop_sounds) + " times");
  const auto rows = murmelle::history_entries(*state->history_db, 1000).size();

  std::printf("exit_to_injection_ms %.3f\n", bench::median(exit_ms));
  std::printf("stop_to_injection_ms %.3f\n", bench::median(pipeline_ms));
  std::printf("tool_alone_ms %.3f\n", bench::median(tool_ms));
  std::printf("history_rows %zu\n", rows);
  return 0;
}
