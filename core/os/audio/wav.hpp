#pragma once
// WAV files in memory: 16-bit PCM written, 16-bit PCM and 32-bit float read.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/base/error.hpp"
#include "core/os/audio/audio.hpp"

namespace core::os::audio {

inline constexpr std::size_t kWavPcm16HeaderBytes = 44;

// The header of a RIFF WAVE file of 16-bit PCM whose samples take
// `data_bytes`: "fmt " (PCM, 16 bits) and the start of "data". For a writer
// that puts the samples after it itself.
std::vector<std::uint8_t> wav_pcm16_header(std::uint32_t data_bytes, std::uint16_t channels, std::uint32_t sample_rate);

// A RIFF WAVE file with that header and the samples.
std::vector<std::uint8_t> encode_wav_pcm16(std::span<const std::int16_t> interleaved, std::uint16_t channels,
                                           std::uint32_t sample_rate);

struct DecodedWav {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  SampleFormat format = SampleFormat::i16;  // i16 or f32
  std::span<const std::uint8_t> data;       // the interleaved frames, within the file
};

// Refuses anything but PCM 16-bit and IEEE float 32-bit, and a data chunk
// that runs past the end of the file or ends inside a frame.
Result<DecodedWav> decode_wav(std::span<const std::uint8_t> file);

}  // namespace core::os::audio
