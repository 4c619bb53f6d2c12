/*
 * Reduces an interleaved microphone block to mono samples at 16 000 and measures its loudness.
 * Each block is converted on its own, with no state carried to the next.
 */
#include "dictation/capture_convert.hpp"

#include <cmath>

namespace murmelle::audio {
namespace {

float mono_frame(std::span<const float> interleaved, std::size_t frame, std::size_t channels) {
  if (channels == 1) return interleaved[frame];
  float sum = 0.0f;
  for (std::size_t c = 0; c < channels; ++c) sum += interleaved[frame * channels + c];
  return sum / static_cast<float>(channels);
}

}  // namespace

std::span<const float> to_mono_16k(std::span<const float> interleaved, std::uint16_t channels,
                                   std::uint32_t sample_rate, std::vector<float>& out) {
  const std::size_t width = channels == 0 ? 1 : channels;
  // Whole frames only: samples of an incomplete last frame are dropped.
  const std::size_t frames = interleaved.size() / width;
  if (sample_rate == 0) {
    out.clear();
    return out;
  }
  if (sample_rate == kCaptureRate) {
    // The result is then the caller's own block, not `out`, and lives no longer than that block.
    if (width == 1) return interleaved;
    out.resize(frames);
    for (std::size_t f = 0; f < frames; ++f) out[f] = mono_frame(interleaved, f, width);
    return out;
  }
  const double ratio = static_cast<double>(sample_rate) / static_cast<double>(kCaptureRate);
  // Rounded down: 1000 frames at 44 100 give a ratio of 2.75625 and 362 samples, of which sample 2
  // comes from frame 5 (5.5125 rounded down).
  out.resize(static_cast<std::size_t>(std::floor(static_cast<double>(frames) / ratio)));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto frame = static_cast<std::size_t>(std::floor(static_cast<double>(i) * ratio));
    out[i] = frame < frames ? mono_frame(interleaved, frame, width) : 0.0f;
  }
  return out;
}

float block_level(std::span<const float> samples) {
  if (samples.empty()) return 0.0f;
  // Summed in double: a block of one value v measures exactly v.
  double squares = 0.0;
  for (float s : samples) squares += static_cast<double>(s) * static_cast<double>(s);
  return static_cast<float>(std::sqrt(squares / static_cast<double>(samples.size())));
}

}  // namespace murmelle::audio
