#pragma once
// Recordings as 16-bit PCM WAV images: mono, 16 000 samples per second, the
// 44-byte RIFF header and the samples in recording order, little-endian.

#include <cstdint>
#include <span>
#include <string>

#include "core/base/error.hpp"

namespace murmelle::audio {

inline constexpr std::uint32_t kSampleRate = 16000;
inline constexpr std::size_t kWavHeaderBytes = 44;

// One sample as the file holds it: s × 32767 in single precision, clamped
// to the 16-bit range and truncated toward zero; NaN gives 0.
std::int16_t to_pcm16(float sample);

// The whole image; fails only for a recording too long for the format's
// 32-bit sizes.
core::Result<std::string> encode_wav_bytes(std::span<const float> samples);

}  // namespace murmelle::audio
