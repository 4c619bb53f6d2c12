#include "dictation/speech/wav.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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
  std::vector<std::int16_t> pcm(samples.size());
  std::transform(samples.begin(), samples.end(), pcm.begin(), to_pcm16);
  auto image = core::os::audio::encode_wav_pcm16(pcm, 1, kSampleRate);
  return std::string(image.begin(), image.end());
}

}  // namespace murmelle::audio
