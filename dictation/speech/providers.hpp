#pragma once
// The speech providers the settings window offers, in their fixed order.

#include "core/base/json.hpp"

namespace murmelle::speech {

// One SpeechProviderInfo object per provider: id, name, needsApiKey,
// availableOffline. The first, the local one, is the only one that needs
// no key and works offline.
core::json::OrderedJson get_speech_providers();

}  // namespace murmelle::speech
