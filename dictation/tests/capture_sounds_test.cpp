// The feedback sounds: their WAV layout, sizes, shape and pitch.

#include "dictation/sounds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/os/audio/wav.hpp"

namespace murmelle {
namespace {

std::vector<std::int16_t> samples_of(std::span<const std::uint8_t> data) {
  std::vector<std::int16_t> out(data.size() / 2);
  std::memcpy(out.data(), data.data(), data.size());
  return out;
}

// Sign changes between neighbours: about two per cycle.
int crossings(std::span<const std::int16_t> s) {
  int n = 0;
  for (std::size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
  return n;
}

TEST(FeedbackSounds, LayoutSizeShapeAndPitch) {
  struct Tone {
    std::size_t from, to;  // samples
    double hz;
  };
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>& file;
    std::size_t size;
    std::vector<Tone> tones;
  } cases[] = {
      {"start", start_sound(), 10628, {{0, 5292, 880}}},
      {"stop", stop_sound(), 14156, {{0, 3528, 660}, {3528, 7056, 440}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.file.size(), c.size);
    // The 44-byte header: a 16-byte fmt chunk, then data straight away.
    EXPECT_EQ(std::vector<std::uint8_t>(c.file.begin() + 12, c.file.begin() + 20),
              (std::vector<std::uint8_t>{'f', 'm', 't', ' ', 16, 0, 0, 0}));
    EXPECT_EQ(std::string(c.file.begin() + 36, c.file.begin() + 40), "data");
    auto wav = core::os::audio::decode_wav(c.file);
    ASSERT_TRUE(wav) << wav.error().message();
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->sample_rate, 44100u);
    EXPECT_EQ(wav->format, core::os::audio::SampleFormat::i16);
    EXPECT_EQ(wav->data.size(), c.size - 44);
    // 88 200 bytes per second, block align 2
    EXPECT_EQ(std::vector<std::uint8_t>(c.file.begin() + 28, c.file.begin() + 34),
              (std::vector<std::uint8_t>{0x88, 0x58, 0x01, 0x00, 2, 0}));

    auto s = samples_of(wav->data);
    EXPECT_EQ(s.front(), 0);
    EXPECT_EQ(s.back(), 0);
    int peak = 0;
    for (std::int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_EQ(peak, 16383);
    // Rises and falls within a few milliseconds: quiet at the very ends,
    // loud 10 ms in.
    EXPECT_LT(std::abs(s[10]), 2000);
    EXPECT_LT(std::abs(s[s.size() - 11]), 2000);
    for (const Tone& t : c.tones) {
      const double cycles = t.hz * static_cast<double>(t.to - t.from) / 44100.0;
      std::span<const std::int16_t> part(s.data() + t.from, t.to - t.from);
      EXPECT_NEAR(crossings(part), 2 * cycles, 3) << t.hz << " Hz";
      auto loudest = std::ranges::max(part.subspan(441, 441), {}, [](std::int16_t v) { return std::abs(v); });
      EXPECT_GT(std::abs(loudest), 12000) << t.hz << " Hz";
    }
  }
}

}  // namespace
}  // namespace murmelle
