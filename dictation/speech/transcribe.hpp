#pragma once
// The provider dispatch: one finished recording to text, with the provider
// the settings name.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "dictation/settings.hpp"

namespace murmelle::speech {

// Reads the stored API key of a provider id ("openai", "groq", "deepgram");
// none when there is none.
using KeyLoader = std::function<std::optional<std::string>(std::string_view service)>;

// "groq", "deepgram" and "openai" (exactly) go to that cloud service with
// its stored key; every other speechProvider to whisper-cli with the model
// named by whisperModel. The language goes to every provider unchanged.
core::Result<std::string> transcribe(const Settings& settings, std::span<const float> samples,
                                     const KeyLoader& load_key);

}  // namespace murmelle::speech
