/*
 * Turns a constant table of ids and display names into a JSON array, taking both flags from a
 * row's position.
 */
#include "dictation/speech/providers.hpp"

#include <array>
#include <utility>

namespace murmelle::speech {

core::json::OrderedJson get_speech_providers() {
  static constexpr std::array<std::pair<const char*, const char*>, 4> kProviders = {{
      {"whisper-local", "Local Whisper (Offline)"},
      {"openai", "OpenAI Whisper"},
      {"groq", "Groq Whisper"},
      {"deepgram", "Deepgram Nova-2"},
  }};
  auto rows = core::json::OrderedJson::array();
  for (std::size_t i = 0; i < kProviders.size(); ++i) {
    core::json::OrderedJson row;
    row["id"] = kProviders[i].first;
    row["name"] = kProviders[i].second;
    // The local provider has to stay at index 0; a row placed before it would take over its flags.
    row["needsApiKey"] = i != 0;
    row["availableOffline"] = i == 0;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace murmelle::speech
