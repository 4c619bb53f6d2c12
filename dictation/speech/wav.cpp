#include "dictation/speech/wav.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/os/audio/wav.hpp"

namespace murmelle::audio {

std::int16_t to_pcm16(float sample) {
  if (std::isnan(sample)) return 0;
  float v = std::clamp(sample * 32767.0f, -32768.0f, 32767.0f);
  return static_cast<std::int16_t>(v);
}

core::Result<std::string> encode_wav_bytes(std::span<const float> samples) {
  // Both size fields are 32 bits, and the chunk size counts 36 header bytes.
  constexpr std::uint64_t kMaxSamples = (std::numeric_limits<std::uint32_t>::max() - 36) / 2;
  if (samples.size() > kMaxSamples) return core::fail("recording too long for a WAV file");
  const auto header = core::os::audio::wav_pcm16_header(static_cast<std::uint32_t>(samples.size() * 2), 1, kSampleRate);
  // The samples converted straight into the image: no copy of the recording
  // between.
  std::string image(header.size() + samples.size() * 2, '\0');
  std::memcpy(image.data(), header.data(), header.size());
  char* at = image.data() + header.size();
  for (float sample : samples) {
    const auto v = static_cast<std::uint16_t>(to_pcm16(sample));
    *at++ = static_cast<char>(v & 0xff);
    *at++ = static_cast<char>(v >> 8);
  }
  return image;
}

}  // namespace murmelle::audio
