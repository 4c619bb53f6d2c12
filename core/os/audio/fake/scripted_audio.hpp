#pragma once
// The audio system for tests: a scripted default input device (its name,
// ranges, default configuration, or the error of each), streams whose blocks
// the test delivers at instants of a manual clock, and playback that keeps
// each WAV it was given.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "core/base/clock.hpp"
#include "core/os/audio/audio.hpp"

namespace core::os::audio {

class ScriptedInputStream final : public InputStream {
 public:
  ScriptedInputStream(ManualClock& clock, StreamConfig config, DataCallback on_data, ErrorCallback on_error)
      : clock_(clock), config_(std::move(config)), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}

  // Sets the clock to `at_ms` and hands the block to the data callback on the
  // calling thread, which stands for the capture thread. Nothing once closed.
  void deliver(std::int64_t at_ms, std::span<const float> interleaved) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    clock_.set(at_ms);
    on_data_(interleaved);
  }
  void report(const Error& error) {
    std::lock_guard lock(mutex_);
    if (!closed_) on_error_(error);
  }
  // The block a device's capture thread still has in hand when the stream
  // is closed: the data callback gets it as close() begins, as a real
  // stream's last read ends before its thread is joined.
  void deliver_on_close(std::vector<float> block) {
    std::lock_guard lock(mutex_);
    last_block_ = std::move(block);
  }
  void close() override {
    std::lock_guard lock(mutex_);
    if (!closed_ && !last_block_.empty()) on_data_(last_block_);
    closed_ = true;
  }
  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  const StreamConfig& config() const { return config_; }

 private:
  ManualClock& clock_;
  const StreamConfig config_;
  DataCallback on_data_;
  ErrorCallback on_error_;
  mutable std::mutex mutex_;
  bool closed_ = false;
  std::vector<float> last_block_;
};

class ScriptedInputDevice final : public InputDevice {
 public:
  struct Script {
    Result<std::string> name = std::string("Scripted Microphone");
    Result<std::vector<ConfigRange>> ranges = std::vector<ConfigRange>{{1, 16000, 16000, 64, 8192, SampleFormat::f32}};
    Result<StreamConfig> default_config = StreamConfig{1, 16000, std::nullopt, SampleFormat::f32};
    Status open;  // the error of building the stream, if any
  };

  ScriptedInputDevice(ManualClock& clock, Script script) : clock_(clock), script_(std::move(script)) {}

  Result<std::string> name() override { return script_.name; }
  Result<std::vector<ConfigRange>> supported_ranges() override { return script_.ranges; }
  Result<StreamConfig> default_config() override { return script_.default_config; }
  Result<std::shared_ptr<InputStream>> open_input(const StreamConfig& config, DataCallback on_data,
                                                  ErrorCallback on_error) override {
    if (!script_.open) return std::unexpected(script_.open.error());
    auto stream = std::make_shared<ScriptedInputStream>(clock_, config, std::move(on_data), std::move(on_error));
    std::lock_guard lock(mutex_);
    streams_.push_back(stream);
    return stream;
  }

  // Every stream opened so far, oldest first.
  std::vector<std::shared_ptr<ScriptedInputStream>> streams() const {
    std::lock_guard lock(mutex_);
    return streams_;
  }

 private:
  ManualClock& clock_;
  const Script script_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<ScriptedInputStream>> streams_;
};

class ScriptedAudioSystem final : public AudioSystem {
 public:
  // No input device.
  ScriptedAudioSystem() = default;
  ScriptedAudioSystem(ManualClock& clock, ScriptedInputDevice::Script script)
      : input_(std::make_shared<ScriptedInputDevice>(clock, std::move(script))) {}

  std::shared_ptr<InputDevice> default_input() override { return input_; }
  const std::shared_ptr<ScriptedInputDevice>& input() const { return input_; }

  Status play_wav(std::span<const std::uint8_t> wav) override {
    std::lock_guard lock(mutex_);
    played_.emplace_back(wav.begin(), wav.end());
    changed_.notify_all();
    return {};
  }
  // Waits up to `timeout` until `count` sounds have been played; all of them.
  std::vector<std::vector<std::uint8_t>> played(std::size_t count = 0,
                                                std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return played_.size() >= count; });
    return played_;
  }

 private:
  std::shared_ptr<ScriptedInputDevice> input_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::uint8_t>> played_;
};

}  // namespace core::os::audio
