#pragma once
// Speech output with espeak-ng. One voice at a time: a new speech ends the
// one before it. Each speech is bracketed by "tts-started" and "tts-stopped",
// and AppState::is_speaking holds for as long as it lasts; every speech
// child is reaped when it ends, by itself or killed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "dictation/app_state.hpp"

namespace murmelle::tts {

// rate × 350 + 100 in single precision, cut toward zero; 0 for a negative or NaN result.
std::uint32_t words_per_minute(float rate);

// "-s", the words per minute, "-v" and the voice unless it is empty, "--", the text.
std::vector<std::string> say_arguments(const std::string& voice, float rate, const std::string& text);

// Ends the running speech, starts espeak-ng from PATH and returns once it
// runs (not when it has spoken); the error is the failed start's text.
core::Status speak(AppState& state, const std::string& voice, float rate, const std::string& text);

// Ends the running speech, if any.
void stop_speaking(AppState& state);

// The names espeak-ng's -v takes: the Language column of its voice table.
std::vector<std::string> voice_names(std::string_view voices_table);
// The same for the installed espeak-ng; empty when it cannot run.
std::vector<std::string> tts_voices();

}  // namespace murmelle::tts
