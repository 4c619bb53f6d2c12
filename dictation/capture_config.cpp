/*
 * Picks the form in which a microphone is opened, leaning towards mono at 16 000 so that little
 * conversion is left per block. The device's listed ranges are ranked first, and its default is
 * asked for only when they offer no float format. A failed query ends the choice with its error.
 */
#include "dictation/capture_config.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "dictation/capture_convert.hpp"

namespace murmelle::audio {

using core::os::audio::ConfigRange;
using core::os::audio::SampleFormat;
using core::os::audio::StreamConfig;

namespace {

// Lower is better, and only the top rate counts: stereo up to 48 000 scores 32 000 + 10 000 = 42
// 000, mono up to 44 100 scores 28 100 and wins.
std::int64_t range_distance(const ConfigRange& range) {
  return std::llabs(static_cast<std::int64_t>(range.max_rate) - kCaptureRate) +
         std::llabs(static_cast<std::int64_t>(range.channels) - 1) * 10000;
}

}  // namespace

std::optional<StreamConfig> config_from_ranges(std::vector<ConfigRange> ranges) {
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const ConfigRange& a, const ConfigRange& b) { return range_distance(a) < range_distance(b); });
  auto f32 = std::find_if(ranges.begin(), ranges.end(),
                          [](const ConfigRange& r) { return r.format == SampleFormat::f32; });
  if (f32 == ranges.end()) return std::nullopt;
  // A range of 44 100 to 48 000 does not cover 16 000, so 48 000 is asked for.
  const bool covers = f32->min_rate <= kCaptureRate && f32->max_rate >= kCaptureRate;
  return StreamConfig{f32->channels, covers ? kCaptureRate : f32->max_rate, std::nullopt, SampleFormat::f32};
}

core::Result<StreamConfig> choose_config(core::os::audio::InputDevice& device) {
  auto ranges = device.supported_ranges();
  if (!ranges) return std::unexpected(ranges.error());
  if (auto chosen = config_from_ranges(std::move(*ranges))) return *chosen;
  auto fallback = device.default_config();
  if (!fallback) return std::unexpected(fallback.error());
  return StreamConfig{fallback->channels, fallback->sample_rate, std::nullopt, SampleFormat::f32};
}

}  // namespace murmelle::audio
