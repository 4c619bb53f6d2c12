#pragma once
// The start of a recording: the start sound, "recording-started", and the
// default microphone opened to fill the state's samples at 16 000 mono. The
// recording's stream sits in the state's audio_stream slot until its stop
// or cancel closes it with close_capture().

#include <cstdint>
#include <functional>
#include <memory>

#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/os/audio/audio.hpp"
#include "dictation/app_state.hpp"

namespace murmelle {

// What recordings run on; set once at start-up (tests set their own).
struct CaptureServices {
  // The ALSA default devices unless set.
  std::shared_ptr<core::os::audio::AudioSystem> audio;
  // Times the levels, the silence stop and the 120 s limit: monotonic, so a
  // step of the wall clock neither ends nor stretches a recording.
  const core::Clock* clock = &core::SteadyClock::instance();
  // How a recording that ended itself (two seconds of silence, or 120 s)
  // is stopped: the pipeline's stop-and-transcribe for that recording's
  // generation, run to its end on the silence watcher's thread. Unset, such
  // a recording only stops taking samples.
  std::function<void(std::shared_ptr<AppState> state, std::uint64_t generation)> stop;
};

void set_capture_services(CaptureServices services);
CaptureServices capture_services();

// Starts a recording unless one runs (then success and nothing else). The
// test and the setting of is_recording are one step, and the recording
// takes the next recording_generation. On failure the error text begins
// "Failed to start audio capture: "; is_recording is then clear again and
// "recording-stopped" has been sent.
core::Status start_capture(std::shared_ptr<AppState> state);

// Closes the stream of recording `generation` if the slot still holds it:
// no block arrives any more and its level task and silence watcher end.
void close_capture(AppState& state, std::uint64_t generation);

}  // namespace murmelle
