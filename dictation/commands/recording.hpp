#pragma once
// The dictation pipeline: a recording's stop (the stop sound, a one-second
// tail, transcription, clean-up, history) and the delivery of its text by
// the dictation mode, with every step and failure told to the windows as
// events; and the three recording commands.
//
// Each recording stops once: a stop acts only on the recording whose
// generation it names, and only the first stop of that generation runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/base/sleeper.hpp"
#include "core/shell/command_table.hpp"
#include "dictation/app_state.hpp"
#include "dictation/speech/transcribe.hpp"

namespace murmelle {

// What the pipeline reaches beyond the state; set once at start-up (tests
// set their own). Unset hooks do nothing.
struct PipelineServices {
  // The stored API key of a provider.
  speech::KeyLoader load_key;
  // Waits the one-second tail.
  const core::Sleeper* sleeper = &core::SystemSleeper::instance();
  // Stamps history entries.
  const core::Clock* clock = &core::SystemClock::instance();
  // The stop sound.
  std::function<void()> play_stop_sound;
  // Delivery "inject": the text into the focused window, then Return.
  std::function<core::Status(std::string_view text)> inject;
  std::function<core::Status()> press_enter;
  // Delivery "claude": runs the Claude tool in `working_dir`.
  std::function<core::Status(const std::string& text, const std::string& working_dir, AppState& state)> run_claude;
  // Delivery "voiceChat": one turn of the voice chat.
  std::function<void(std::shared_ptr<AppState> state, std::string text)> voice_chat;
};

void set_pipeline_services(PipelineServices services);

// Stops recording `generation` (the current one when none is given) and
// carries it to its delivery; returns when the delivery has been made or
// handed to its task. Never fails: outcomes are events.
void stop_and_transcribe(std::shared_ptr<AppState> state, std::optional<std::uint64_t> generation = std::nullopt);

// The hotkey's stop: the recording's end (sound, tail, "recording-stopped")
// on the calling thread, the hotkey's own lane, and its transcription and
// delivery handed to the state's task pool, so the next key press never
// waits for them.
void stop_from_hotkey(std::shared_ptr<AppState> state);

// Ends the current recording without transcribing it: flags cleared,
// samples dropped, capture closed, "recording-stopped" sent.
void cancel_recording(AppState& state);

// start_recording, stop_recording and cancel_recording, as tasks.
std::vector<core::shell::CommandEntry> recording_commands(std::shared_ptr<AppState> state);

}  // namespace murmelle
