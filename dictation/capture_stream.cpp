/*
 * Carries microphone blocks from the device to the shared sample buffer and decides when a
 * recording ends itself. The device's callback enters Capture, which converts and measures a
 * block, offers its level and a stop notice to the queues, and appends the samples. The stop flag
 * makes it ignore later blocks, but the device stream stays open until RecordingStream is closed.
 */
#include "dictation/capture_stream.hpp"

#include <algorithm>
#include <string>

#include "core/base/log.hpp"
#include "dictation/capture_config.hpp"
#include "dictation/capture_convert.hpp"

namespace murmelle::audio {
namespace {

const core::log::Logger& capture_log() {
  static const core::log::Logger log("murmelle_lib::audio::capture");
  return log;
}

void on_stream_error(const core::Error& error) { capture_log().error("Audio stream error: {}", error.message()); }

}  // namespace

Capture::Capture(std::shared_ptr<Locked<std::vector<float>>> samples, const core::Clock& clock)
    : samples_(std::move(samples)), clock_(clock) {}

// Must run before the device stream opens, because the callback reads these fields without a lock.
void Capture::begin(std::uint16_t channels, std::uint32_t sample_rate) {
  channels_ = channels;
  sample_rate_ = sample_rate;
  started_at_ = clock_.now_ms();
  last_level_at_.value = started_at_;
}

// The flag is set before the notice goes out, so the next block is already refused when the
// watcher wakes.
void Capture::offer_stop() {
  stop_flag_.store(true);
  silence_->try_push(true);
}

void Capture::on_input_data(std::span<const float> interleaved) {
  if (stop_flag_.load()) return;
  const std::int64_t now = clock_.now_ms();
  if (now - started_at_ >= kMaxRecordingMs) {
    offer_stop();
    return;
  }
  const std::span<const float> block = to_mono_16k(interleaved, channels_, sample_rate_, converted_);
  const float level = block_level(block);
  {
    std::lock_guard lock(last_level_at_.mutex);
    // Counted from begin(), so the first level goes out no sooner than 50 ms into the recording.
    if (now - last_level_at_.value >= kLevelIntervalMs) {
      levels_->try_push(level);
      last_level_at_.value = now;
    }
  }
  {
    std::lock_guard lock(silence_since_.mutex);
    auto& since = silence_since_.value;
    // A NaN level compares false here and so counts as sound, restarting the silence count.
    if (level < kSilenceLevel) {
      if (!since) {
        since = now;
      } else if (now - *since >= kSilenceStopMs) {
        // There is no return here: the block that completes the two seconds is still appended
        // below.
        offer_stop();
      }
    } else {
      since.reset();
    }
  }
  std::lock_guard lock(samples_->mutex);
  auto& kept = samples_->value;
  // The inner minimum keeps the unsigned subtraction from wrapping. With 1 919 900 of 1 920 000
  // samples kept, room is 100, so a block of 160 adds its first 100 and ends the recording.
  const std::size_t room = kMaxRecordingSamples - std::min(kept.size(), kMaxRecordingSamples);
  if (block.size() >= room) {
    kept.insert(kept.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(room));
    offer_stop();
    return;
  }
  kept.insert(kept.end(), block.begin(), block.end());
}

void Capture::close_queues() {
  levels_->close();
  silence_->close();
}

void RecordingStream::close() {
  std::lock_guard lock(mutex_);
  // A second close, such as the destructor's after an explicit one, finds the pointer empty and
  // does nothing.
  if (!device_stream_) return;
  device_stream_->close();
  device_stream_.reset();
  capture_->close_queues();
}

core::Result<std::shared_ptr<RecordingStream>> open_input_stream(core::os::audio::AudioSystem& system,
                                                                 std::shared_ptr<Capture> capture,
                                                                 std::uint64_t generation) {
  auto device = system.default_input();
  if (!device) return core::fail("No audio input device found");
  if (capture_log().enabled(core::log::Level::info))
    capture_log().info("Audio capture device: {}", device->name().value_or(""));
  auto config = choose_config(*device);
  if (!config) return std::unexpected(config.error());
  capture_log().info("Audio config: channels={}, rate={}, buffer={}", config->channels, config->sample_rate,
                     config->buffer_frames ? std::to_string(*config->buffer_frames) : std::string("default"));
  capture->begin(config->channels, config->sample_rate);
  // The callback holds its own reference to the capture, so the capture lives as long as the
  // callback does.
  auto stream = device->open_input(
      *config, [capture](std::span<const float> block) { capture->on_input_data(block); }, on_stream_error);
  if (!stream) return std::unexpected(stream.error());
  return std::make_shared<RecordingStream>(std::move(*stream), std::move(capture), generation);
}

}  // namespace murmelle::audio
