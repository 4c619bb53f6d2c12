/*
 * Checks the WAV encoder and decoder against each other and against bytes written out by hand. One
 * test encodes samples, compares header fields and sample bytes by offset, then decodes the same
 * buffer. The other two give the decoder hand-built chunks: a valid file first, then a table of
 * broken ones with the exact message expected for each.
 */
#include "core/os/audio/wav.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace core::os::audio {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(AudioWav, EncodedFileHasTheStandardHeaderAndDecodesBack) {
  // Six samples in two channels are three frames, 12 bytes of data. They include both ends of the
  // 16-bit range, and 258, whose two bytes differ, so swapped bytes would show.
  const std::vector<std::int16_t> samples{0, 1, -1, 32767, -32768, 258};
  auto file = encode_wav_pcm16(samples, 2, 44100);
  ASSERT_EQ(file.size(), 44u + 12u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  // Counts what follows the first eight bytes: 56 - 8 = 48.
  EXPECT_EQ(file[4], 36 + 12);  // RIFF size
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(file[16], 16);  // fmt chunk size
  EXPECT_EQ(file[20], 1);   // PCM
  EXPECT_EQ(file[22], 2);   // channels
  // 44 100 = 0xAC44; bytes per second 176 400 = 0x02B110; block align 4; 16 bits
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 24, file.begin() + 36),
            (std::vector<std::uint8_t>{0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0, 4, 0, 16, 0}));
  EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
  EXPECT_EQ(file[40], 12);
  // little-endian samples: 258 = 0x0102, -32768 = 0x8000
  EXPECT_EQ(file[44 + 8], 0x00);
  EXPECT_EQ(file[44 + 9], 0x80);
  EXPECT_EQ(file[44 + 10], 0x02);
  EXPECT_EQ(file[44 + 11], 0x01);

  auto wav = decode_wav(file);
  ASSERT_TRUE(wav) << wav.error().message();
  EXPECT_EQ(wav->channels, 2);
  EXPECT_EQ(wav->sample_rate, 44100u);
  EXPECT_EQ(wav->format, SampleFormat::i16);
  EXPECT_EQ(std::vector<std::uint8_t>(wav->data.begin(), wav->data.end()),
            std::vector<std::uint8_t>(file.begin() + 44, file.end()));
}

TEST(AudioWav, ChunksBeforeTheDataAreSkippedAndFloatIsRead) {
  // A float file with a LIST chunk of odd size (padded) between fmt and data.
  std::string file = "RIFF";
  // The explicit lengths keep the NUL bytes, which would otherwise end the literal. The RIFF size
  // is left at zero, so this file also needs a decoder that does not insist on it.
  file += std::string("\0\0\0\0", 4) + "WAVE";
  file += std::string("fmt \x10\0\0\0\x03\0\x01\0\x80\x3e\0\0\0\xfa\0\0\x04\0\x20\0", 24);
  // Declares 3 bytes, then carries abc and one pad byte. A reader that skipped just the 3 would
  // look for the data chunk one byte too early.
  file += std::string("LIST\x03\0\0\0abc\0", 12);
  file += std::string("data\x08\0\0\0\0\0\x80\x3f\0\0\x80\xbf", 16);
  auto wav = decode_wav(bytes(file));
  ASSERT_TRUE(wav) << wav.error().message();
  EXPECT_EQ(wav->format, SampleFormat::f32);
  EXPECT_EQ(wav->sample_rate, 16000u);
  ASSERT_EQ(wav->data.size(), 8u);
  float second;
  // Copied out because the bytes need not be aligned for a float; offset 4 is the second sample.
  std::memcpy(&second, wav->data.data() + 4, 4);
  EXPECT_EQ(second, -1.0f);
}

TEST(AudioWav, MalformedFilesAreRefused) {
  // A format chunk the decoder accepts, so the cases that use it fail for their own reason.
  const std::string fmt16 = std::string("fmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0", 24);
  const std::string head = std::string("RIFF\0\0\0\0WAVE", 12);
  // Some cases also fix the order of the checks. The 24-bit file has no data chunk, yet its
  // encoding must be what is reported; the file without channels has an empty one, so missing data
  // is not the complaint. In the case past the end, the chunk declares 16 bytes and carries 2.
  struct Case {
    const char* what;
    std::string file;
    const char* message;
  } cases[] = {
      {"not RIFF", "RIFX" + head.substr(4) + fmt16, "not a WAV file"},
      {"empty", "", "not a WAV file"},
      {"no data chunk", head + fmt16, "WAV file without data"},
      {"data before fmt", head + std::string("data\x02\0\0\0\0\0", 10) + fmt16, "WAV data before its format"},
      {"data past the end", head + fmt16 + std::string("data\x10\0\0\0\0\0", 10),
       "WAV chunk runs past the end of the file"},
      {"half a frame", head + fmt16 + std::string("data\x03\0\0\0\0\0\0", 11), "WAV data ends inside a frame"},
      {"24-bit PCM", head + std::string("fmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\0\0\0\0\x03\0\x18\0", 24),
       "unsupported WAV encoding (format 1, 24 bits)"},
      {"no channels", head + std::string("fmt \x10\0\0\0\x01\0\0\0\x44\xac\0\0\0\0\0\0\x02\0\x10\0", 24) +
                          std::string("data\0\0\0\0", 8),
       "WAV file without channels or rate"},
  };
  for (const auto& c : cases) {
    auto wav = decode_wav(bytes(c.file));
    // Stops at a file wrongly accepted, since there would be no error to read below.
    ASSERT_FALSE(wav) << c.what;
    EXPECT_EQ(wav.error().message(), c.message) << c.what;
  }
}

}  // namespace
}  // namespace core::os::audio
