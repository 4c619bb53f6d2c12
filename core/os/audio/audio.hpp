#pragma once
// Sound in and out: the system's default microphone as a stream of sample
// blocks, and playback of a WAV file held in memory.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"

namespace core::os::audio {

enum class SampleFormat { i8, i16, i24, i32, u8, u16, f32, f64 };

std::string_view format_name(SampleFormat format);

// One kind of configuration a device can be opened with.
struct ConfigRange {
  std::uint16_t channels = 0;
  std::uint32_t min_rate = 0;
  std::uint32_t max_rate = 0;
  std::uint32_t min_buffer_frames = 0;
  std::uint32_t max_buffer_frames = 0;
  SampleFormat format = SampleFormat::f32;
  bool operator==(const ConfigRange&) const = default;
};

struct StreamConfig {
  std::uint16_t channels = 1;
  std::uint32_t sample_rate = 16000;
  // None: the device's own default buffer.
  std::optional<std::uint32_t> buffer_frames;
  SampleFormat format = SampleFormat::f32;
  bool operator==(const StreamConfig&) const = default;
};

// Interleaved 32-bit float frames, on the stream's capture thread.
using DataCallback = std::function<void(std::span<const float> interleaved)>;
// A failure of the running stream, on the capture thread; the stream goes on
// when it can.
using ErrorCallback = std::function<void(const Error& error)>;

// A running input stream. Once close() has returned no callback runs any
// more and the device is released. close() is never called from a callback.
class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual void close() = 0;
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  virtual Result<std::string> name() = 0;
  virtual Result<std::vector<ConfigRange>> supported_ranges() = 0;
  virtual Result<StreamConfig> default_config() = 0;
  // Builds and starts a stream with the channel count, rate and buffer of
  // `config`; its samples always arrive as 32-bit floats, whatever format
  // `config` names.
  virtual Result<std::shared_ptr<InputStream>> open_input(const StreamConfig& config, DataCallback on_data,
                                                          ErrorCallback on_error) = 0;
};

class AudioSystem {
 public:
  virtual ~AudioSystem() = default;
  // Null when the system has no default input device.
  virtual std::shared_ptr<InputDevice> default_input() = 0;
  // Decodes the WAV file, plays it on the default output device and returns
  // once it has been played to the end.
  virtual Status play_wav(std::span<const std::uint8_t> wav) = 0;
};

}  // namespace core::os::audio
