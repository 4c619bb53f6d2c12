#include "dictation/capture.hpp"

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

#include "core/base/json.hpp"
#include "core/base/log.hpp"
#include "core/os/audio/linux/alsa_audio.hpp"
#include "dictation/capture_convert.hpp"
#include "dictation/capture_stream.hpp"
#include "dictation/sounds.hpp"

namespace murmelle {
namespace {

const core::log::Logger& capture_start_log() {
  static const core::log::Logger log("murmelle_lib::commands::recording");
  return log;
}

Locked<CaptureServices>& services_slot() {
  static Locked<CaptureServices> slot;
  return slot;
}

// How long a task waits on its queue between looks; the queue's closing
// wakes it at once.
constexpr auto kQueueWait = std::chrono::hours(1);

// Turns the callback's levels into window events until the stream is gone.
void emit_audio_levels(std::shared_ptr<AppState> state, std::shared_ptr<audio::LevelQueue> levels) {
  for (;;) {
    auto next = levels->pop_for(kQueueWait);
    if (next.item) {
      const float level = *next.item;
      state->events->emit("audio-level",
                          std::isfinite(level) ? core::json::Json(static_cast<double>(level)) : core::json::Json());
    } else if (next.closed) {
      return;
    }
  }
}

// Stops the recording once when its capture ended itself, if it still runs.
void auto_stop_on_silence(std::shared_ptr<AppState> state, std::shared_ptr<audio::SilenceQueue> notices,
                          std::uint64_t generation, CaptureServices services) {
  for (;;) {
    auto next = notices->pop_for(kQueueWait);
    if (next.item) break;
    if (next.closed) return;
  }
  if (!state->is_recording->load() || state->recording_generation->load() != generation) return;
  if (services.stop) services.stop(std::move(state), generation);
}

}  // namespace

void set_capture_services(CaptureServices services) {
  auto& slot = services_slot();
  std::lock_guard lock(slot.mutex);
  slot.value = std::move(services);
}

CaptureServices capture_services() {
  auto& slot = services_slot();
  std::lock_guard lock(slot.mutex);
  if (!slot.value.audio) slot.value.audio = std::make_shared<core::os::audio::AlsaAudioSystem>();
  if (!slot.value.clock) slot.value.clock = &core::SteadyClock::instance();
  return slot.value;
}

core::Status start_capture(std::shared_ptr<AppState> state) {
  if (state->is_recording->exchange(true)) return {};
  const std::uint64_t generation = state->recording_generation->fetch_add(1) + 1;
  const CaptureServices services = capture_services();
  if (snapshot_settings(*state).playSounds) play_feedback_sound(start_sound());
  {
    // Room for the longest recording, so that the capture thread appends
    // without reallocating.
    std::lock_guard lock(state->audio_samples->mutex);
    state->audio_samples->value.clear();
    state->audio_samples->value.reserve(audio::kMaxRecordingSamples);
  }
  state->events->emit("recording-started", nullptr);
  capture_start_log().info("Recording started");

  // Each waits for the whole recording: a thread of its own, not a worker
  // of the task pool.
  auto capture = std::make_shared<audio::Capture>(state->audio_samples, *services.clock);
  std::thread(emit_audio_levels, state, capture->levels()).detach();
  std::thread(auto_stop_on_silence, state, capture->silence(), generation, services).detach();

  auto stream = audio::open_input_stream(*services.audio, capture, generation);
  if (!stream) {
    capture->close_queues();
    if (state->recording_generation->load() == generation) state->is_recording->store(false);
    state->events->emit("recording-stopped", nullptr);
    return core::fail("Failed to start audio capture: " + stream.error().message());
  }
  std::shared_ptr<core::os::audio::InputStream> stale;
  {
    std::lock_guard lock(state->audio_stream->mutex);
    stale = std::exchange(state->audio_stream->value, *stream);
  }
  // A stream left by an earlier recording that nothing closed.
  if (stale) stale->close();
  // A stop or cancel that came while the stream was being opened found
  // nothing to close.
  if (!state->is_recording->load() || state->recording_generation->load() != generation)
    close_capture(*state, generation);
  return {};
}

void close_capture(AppState& state, std::uint64_t generation) {
  std::shared_ptr<core::os::audio::InputStream> stream;
  {
    std::lock_guard lock(state.audio_stream->mutex);
    auto* held = dynamic_cast<audio::RecordingStream*>(state.audio_stream->value.get());
    if (held && held->generation() == generation) stream = std::move(state.audio_stream->value);
  }
  if (stream) stream->close();
}

}  // namespace murmelle
