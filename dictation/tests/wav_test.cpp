#include "dictation/speech/wav.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace murmelle::audio {
namespace {

std::uint32_t u32_at(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
std::uint16_t u16_at(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

TEST(WavEncoding, HeaderDescribesMono16BitPcmAt16kHz) {
  struct Case {
    std::size_t samples;
  } cases[] = {{0}, {3}, {16000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.samples);
    auto wav = encode_wav_bytes(std::vector<float>(c.samples, 0.25f));
    ASSERT_TRUE(wav) << wav.error().message();
    ASSERT_EQ(wav->size(), 44 + 2 * c.samples);
    EXPECT_EQ(wav->substr(0, 4), "RIFF");
    EXPECT_EQ(u32_at(*wav, 4), 36 + 2 * c.samples);
    EXPECT_EQ(wav->substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(*wav, 16), 16u);
    EXPECT_EQ(u16_at(*wav, 20), 1);  // integer PCM
    EXPECT_EQ(u16_at(*wav, 22), 1);  // mono
    EXPECT_EQ(u32_at(*wav, 24), 16000u);
    EXPECT_EQ(u32_at(*wav, 28), 32000u);
    EXPECT_EQ(u16_at(*wav, 32), 2);
    EXPECT_EQ(u16_at(*wav, 34), 16);
    EXPECT_EQ(wav->substr(36, 4), "data");
    EXPECT_EQ(u32_at(*wav, 40), 2 * c.samples);
  }
}

TEST(WavEncoding, SamplesAreScaledClampedAndTruncatedInOrder) {
  struct Case {
    float sample;
    std::int16_t pcm;
  } cases[] = {
      {1.0f, 32767},   {-1.0f, -32767}, {0.5f, 16383},  {1.5f, 32767},
      {-2.0f, -32768}, {0.0f, 0},       {-0.00002f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
      {-1.00003f, -32767}, {-1.0001f, -32768}, {std::numeric_limits<float>::infinity(), 32767},
      {-std::numeric_limits<float>::infinity(), -32768},
  };
  std::vector<float> samples;
  for (const auto& c : cases) samples.push_back(c.sample);
  auto wav = encode_wav_bytes(samples);
  ASSERT_TRUE(wav) << wav.error().message();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].sample);
    EXPECT_EQ(static_cast<std::int16_t>(u16_at(*wav, 44 + 2 * i)), cases[i].pcm);
  }
}

}  // namespace
}  // namespace murmelle::audio
