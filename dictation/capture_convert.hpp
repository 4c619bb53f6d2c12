#pragma once
// What the capture makes of one block from the microphone: mono samples at
// 16 000 per second, and their loudness.

#include <cstdint>
#include <span>
#include <vector>

namespace murmelle::audio {

inline constexpr std::uint32_t kCaptureRate = 16000;

// The channels of each frame averaged to one; then output sample i is frame
// ⌊i × rate / 16 000⌋ (0.0 past the block's end), with no filtering: at 48 000
// every third frame, at 8 000 every frame twice. Nothing for a rate of 0.
// A block already mono at 16 000 (no channels counts as one) is answered as
// it is; any other is converted into `out`, replacing what it held, and `out`
// answered: the capture passes the same buffer for every block, so a block
// costs no allocation once the buffer has grown.
std::span<const float> to_mono_16k(std::span<const float> interleaved, std::uint16_t channels,
                                   std::uint32_t sample_rate, std::vector<float>& out);

// The root mean square of the samples; 0 for none.
float block_level(std::span<const float> samples);

}  // namespace murmelle::audio
