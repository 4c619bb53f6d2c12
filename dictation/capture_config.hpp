#pragma once
// The configuration a recording asks of the microphone.

#include <optional>
#include <vector>

#include "core/base/error.hpp"
#include "core/os/audio/audio.hpp"

namespace murmelle::audio {

// Among the device's ranges, sorted stably by |max rate − 16 000| + |channels − 1| × 10 000,
// the first 32-bit float one: its channel count, and 16 000 when it covers
// 16 000, else its maximum rate. None when no range is 32-bit float.
std::optional<core::os::audio::StreamConfig> config_from_ranges(std::vector<core::os::audio::ConfigRange> ranges);

// config_from_ranges() over the device's ranges, else the device's default
// configuration's channels and rate; always 32-bit float with the device's
// default buffer.
core::Result<core::os::audio::StreamConfig> choose_config(core::os::audio::InputDevice& device);

}  // namespace murmelle::audio
