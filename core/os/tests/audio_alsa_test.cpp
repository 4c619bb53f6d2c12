// The ALSA side against a private ALSA configuration: the default device
// reads a file and plays into another, on ALSA's null device.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <future>
#include <mutex>

#include "core/base/files.hpp"
#include "core/os/audio/fake/file_pcm.hpp"
#include "core/os/audio/linux/alsa_audio.hpp"
#include "core/os/audio/wav.hpp"
#include "core/testing/temp_env.hpp"

namespace core::os::audio {
namespace {

namespace fs = std::filesystem;

// Gives each test its own home, where the default ALSA device is mapped to two files under the
// same temporary root. Members are initialised in the order they are declared, so env_ has to stay
// above the two paths built from its root.
class AlsaFileDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(write_file_pcm_config(env_.home(), capture_file_, playback_file_));
    write_capture({});  // the device opens only when its file exists
  }
  // Raw 32-bit floats as the capture file.
  void write_capture(const std::vector<float>& samples) {
    // Sized in bytes, four for each float; no samples give an empty file, which is still enough
    // for the device to open. The assertion below returns early on failure, so this function has
    // to return void.
    std::string raw(samples.size() * sizeof(float), '\0');
    std::memcpy(raw.data(), samples.data(), raw.size());
    ASSERT_TRUE(files::write_atomic(capture_file_, raw, 0600));
  }

  core::testing::IsolatedEnv env_;
  fs::path capture_file_ = env_.root() / "capture.f32";
  fs::path playback_file_ = env_.root() / "played.raw";
  AlsaAudioSystem audio_;
};

TEST_F(AlsaFileDevice, RangesComeFromTheHardwareParameters) {
  auto device = audio_.default_input();
  ASSERT_TRUE(device);
  EXPECT_EQ(device->name().value_or(""), "default");
  auto ranges = device->supported_ranges();
  ASSERT_TRUE(ranges) << ranges.error().message();
  // null takes every channel count, rate and format: each listed format with
  // 1 to 32 channels, f32 first.
  ASSERT_EQ(ranges->size(), 5u * 32u);
  const ConfigRange& first = ranges->front();
  EXPECT_EQ(first.format, SampleFormat::f32);
  EXPECT_EQ(first.channels, 1);
  EXPECT_LE(first.min_rate, 16000u);
  EXPECT_GE(first.max_rate, 48000u);
  EXPECT_GT(first.max_buffer_frames, 0u);
  // Channel counts 1 to 32 fill indexes 0 to 31 for f32, so index 31 is that format's last entry
  // and index 32 starts the next format.
  EXPECT_EQ((*ranges)[31].channels, 32);
  EXPECT_EQ((*ranges)[32].format, SampleFormat::i16);

  auto config = device->default_config();
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(*config, (StreamConfig{1, 48000, std::nullopt, SampleFormat::f32}));
}

TEST_F(AlsaFileDevice, StreamDeliversTheFileAsItsFramesThenSilence) {
  for (std::uint16_t channels : {1, 2}) {
    SCOPED_TRACE(channels);
    std::vector<float> file(8000 * channels);
    // A ramp from -0.5 to 0.4995 that restarts every 2000 samples, for example sample 500 is 0.25
    // - 0.5 = -0.25. Neighbours differ, so a lost, doubled or swapped sample shows up in the
    // comparison.
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<float>(i % 2000) / 2000.0f - 0.5f;
    write_capture(file);
    auto device = audio_.default_input();
    ASSERT_TRUE(device);

    // Blocks arrive on another thread while this one waits for the promise, so the mutex guards
    // what the callback gathers. These locals are declared before the stream and so outlive it,
    // which the callback's references need.
    std::mutex mutex;
    std::vector<float> got;
    bool misaligned = false;
    std::promise<void> enough;
    bool signalled = false;
    auto stream = device->open_input(
        {channels, 16000, std::nullopt, SampleFormat::i16},
        [&](std::span<const float> block) {
          std::lock_guard lock(mutex);
          misaligned |= block.size() % channels != 0;
          got.insert(got.end(), block.begin(), block.end());
          // Waits for the whole file and 4000 samples more: 12000 for one channel, 20000 for two.
          // The comparisons below rely on that many being there. The flag is needed because blocks
          // keep coming and a second set_value would throw.
          if (!signalled && got.size() >= file.size() + 4000) {
            signalled = true;
            enough.set_value();
          }
        },
        [](const Error&) {});
    ASSERT_TRUE(stream) << stream.error().message();
    ASSERT_EQ(enough.get_future().wait_for(std::chrono::seconds(15)), std::future_status::ready);
    (*stream)->close();

    std::lock_guard lock(mutex);
    EXPECT_FALSE(misaligned);
    EXPECT_EQ(std::vector<float>(got.begin(), got.begin() + file.size()), file);
    EXPECT_EQ(std::vector<float>(got.begin() + file.size(), got.begin() + file.size() + 4000),
              std::vector<float>(4000, 0.0f));
  }
}

TEST_F(AlsaFileDevice, PlaybackWritesTheWavSamplesToTheOutput) {
  std::vector<std::int16_t> samples(4410);
  // Runs from -15000 to 4409 * 7 - 15000 = 15863, inside the 16-bit range. The sum is unsigned and
  // wraps for small i; the cast brings back the negative value.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 7 - 15000);
  auto wav = encode_wav_pcm16(samples, 1, 44100);
  ASSERT_TRUE(audio_.play_wav(wav));
  auto played = files::read_file(playback_file_);
  ASSERT_TRUE(played);
  // Skips the 44-byte header: the output must hold the sample bytes alone, unchanged. The file is
  // read as soon as play_wav returns, so the output has to be complete by then.
  EXPECT_EQ(*played, std::string(wav.begin() + 44, wav.end()));

  // The right first four bytes, but nothing after them, so the header is cut short.
  auto refused = audio_.play_wav(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "not a WAV file");
}

TEST(AlsaAudio, ADefaultDeviceThatCannotBeOpenedIsNoDevice) {
  core::testing::IsolatedEnv env;
  // Points the default device at sound card 7, so the test needs a machine that has no such card.
  // The isolated home keeps the user's own configuration out of it.
  ASSERT_TRUE(files::write_atomic(env.home() / ".asoundrc", "pcm.!default {\n  type hw\n  card 7\n}\n", 0600));
  AlsaAudioSystem audio;
  // Input reports the failure as a null device, playback as an error. Just the start of that
  // message is compared, since the rest gives the cause.
  EXPECT_EQ(audio.default_input(), nullptr);
  auto played = audio.play_wav(encode_wav_pcm16(std::vector<std::int16_t>(10), 1, 44100));
  ASSERT_FALSE(played);
  EXPECT_TRUE(played.error().message().starts_with("Opening audio device \"default\" failed: ")) << played.error().message();
}

}  // namespace
}  // namespace core::os::audio
