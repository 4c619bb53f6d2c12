#include "dictation/commands/recording.hpp"

#include <mutex>
#include <utility>

#include "core/base/log.hpp"
#include "core/base/trim.hpp"
#include "core/shell/command_answer.hpp"
#include "dictation/capture.hpp"
#include "dictation/history.hpp"
#include "dictation/speech/formatter.hpp"

namespace murmelle {
namespace {

using std::chrono::seconds;

const core::log::Logger& recording_log() {
  static const core::log::Logger logger("murmelle_lib::commands::recording");
  return logger;
}

std::mutex& services_mutex() {
  static std::mutex mutex;
  return mutex;
}
PipelineServices& services_slot() {
  static PipelineServices services;
  return services;
}
PipelineServices pipeline_services() {
  std::lock_guard lock(services_mutex());
  return services_slot();
}

// True for the first stop of `generation`; a later one, or one of an older
// recording, is refused.
bool claim_stop(AppState& state, std::uint64_t generation) {
  auto claimed = state.stopped_generation->load();
  while (claimed < generation)
    if (state.stopped_generation->compare_exchange_weak(claimed, generation)) return true;
  return false;
}

void emit_error(AppState& state, const std::string& text) { state.events->emit("transcription-error", text); }

void deliver(const std::shared_ptr<AppState>& state, const PipelineServices& services, const Settings& first,
             const std::string& text) {
  if (first.dictationMode == "inject") {
    if (services.inject)
      if (auto injected = services.inject(text); !injected) emit_error(*state, injected.error().message());
    if (first.autoEnterAfterDictation && services.press_enter) static_cast<void>(services.press_enter());
  } else if (first.dictationMode == "claude") {
    if (!services.run_claude || !state->tasks) return;
    state->tasks->post([state, text, run = services.run_claude] {
      const std::string working_dir = snapshot_settings(*state).claudeWorkingDirectory;
      if (auto ran = run(text, working_dir, *state); !ran) emit_error(*state, ran.error().message());
    });
  } else if (first.dictationMode == "voiceChat") {
    if (!services.voice_chat || !state->tasks) return;
    state->tasks->post([state, text, chat = services.voice_chat] { chat(state, text); });
  }
}

}  // namespace

void set_pipeline_services(PipelineServices services) {
  std::lock_guard lock(services_mutex());
  services_slot() = std::move(services);
}

namespace {

// What a stop hands from the recording's end to its transcription.
struct StoppedRecording {
  PipelineServices services;
  Settings first;
  std::vector<float> samples;
};

// Steps up to the copy of the samples: the stop sound, the tail, the
// recording closed. None when this stop does not run or found no audio
// (then "No audio captured" has been sent).
std::optional<StoppedRecording> end_recording(const std::shared_ptr<AppState>& state,
                                              std::optional<std::uint64_t> generation) {
  const std::uint64_t own = generation.value_or(state->recording_generation->load());
  if (!state->is_recording->load() || state->recording_generation->load() != own) return std::nullopt;
  if (!claim_stop(*state, own)) return std::nullopt;
  StoppedRecording stopped{pipeline_services(), snapshot_settings(*state), {}};
  const PipelineServices& services = stopped.services;
  if (stopped.first.playSounds && services.play_stop_sound) services.play_stop_sound();
  // The recording goes on for this second; its samples count.
  services.sleeper->sleep_for(seconds(1), {});

  if (state->recording_generation->load() != own) {
    // Cancelled during the tail, and a new recording has begun since: its
    // flag and samples are not this stop's.
    emit_error(*state, "No audio captured");
    return std::nullopt;
  }
  state->is_recording->store(false);
  close_capture(*state, own);
  state->events->emit("recording-stopped", nullptr);
  recording_log().info("Recording stopped — processing...");

  {
    std::lock_guard lock(state->audio_samples->mutex);
    stopped.samples = state->audio_samples->value;
  }
  if (stopped.samples.empty()) {
    emit_error(*state, "No audio captured");
    return std::nullopt;
  }
  return stopped;
}

// The rest: transcription, clean-up, history and delivery.
void transcribe_and_deliver(const std::shared_ptr<AppState>& state, const StoppedRecording& stopped) {
  const PipelineServices& services = stopped.services;
  state->is_processing->store(true);
  state->events->emit("processing-started", nullptr);
  const Settings second = snapshot_settings(*state);
  auto raw = speech::transcribe(second, stopped.samples, services.load_key);
  state->is_processing->store(false);
  state->events->emit("processing-stopped", nullptr);
  if (!raw) {
    emit_error(*state, raw.error().message());
    return;
  }
  if (core::trim_ascii_space(*raw).empty()) {
    emit_error(*state, "No speech detected");
    return;
  }

  const std::string text = speech::clean_transcript(*state, *raw);
  if (text.empty()) return;
  recording_log().info("Transcription: {}", text);
  // A history that cannot take the entry does not hold up the delivery.
  static_cast<void>(add_history_entry(*state->history_db, text, stopped.first.dictationMode, *services.clock));
  state->events->emit("transcription-complete", text);
  deliver(state, services, stopped.first, text);
}

}  // namespace

void stop_and_transcribe(std::shared_ptr<AppState> state, std::optional<std::uint64_t> generation) {
  if (auto stopped = end_recording(state, generation)) transcribe_and_deliver(state, *stopped);
}

void stop_from_hotkey(std::shared_ptr<AppState> state) {
  auto stopped = end_recording(state, std::nullopt);
  if (!stopped) return;
  if (!state->tasks) {
    transcribe_and_deliver(state, *stopped);
    return;
  }
  state->tasks->post([state, stopped = std::move(*stopped)] { transcribe_and_deliver(state, stopped); });
}

void cancel_recording(AppState& state) {
  const std::uint64_t current = state.recording_generation->load();
  state.is_recording->store(false);
  state.is_processing->store(false);
  // Closed first: a block the capture thread still had in hand would land
  // after the emptying, and a stop in its tail would transcribe it.
  close_capture(state, current);
  {
    std::lock_guard lock(state.audio_samples->mutex);
    state.audio_samples->value.clear();
  }
  state.events->emit("recording-stopped", nullptr);
}

std::vector<core::shell::CommandEntry> recording_commands(std::shared_ptr<AppState> state) {
  using core::shell::Args;
  using core::shell::CommandResult;
  using core::shell::RunOn;
  return {
      {"start_recording", RunOn::task,
       [state](const Args&) -> CommandResult { return core::shell::answer(start_capture(state)); }},
      {"stop_recording", RunOn::task,
       [state](const Args&) -> CommandResult {
         stop_and_transcribe(state);
         return nullptr;
       }},
      {"cancel_recording", RunOn::task,
       [state](const Args&) -> CommandResult {
         cancel_recording(*state);
         return nullptr;
       }},
  };
}

}  // namespace murmelle
