#pragma once
// One recording's microphone stream: the data callback that converts,
// measures and appends each block, ends the recording after two seconds of
// silence or 120 seconds, and hands levels and the stop notice to the tasks
// through bounded queues it never waits on.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "core/base/bounded_queue.hpp"
#include "core/base/clock.hpp"
#include "core/os/audio/audio.hpp"
#include "dictation/app_state.hpp"
#include "dictation/capture_convert.hpp"

namespace murmelle::audio {

inline constexpr std::size_t kLevelQueueCapacity = 32;
inline constexpr float kSilenceLevel = 0.03f;
inline constexpr std::int64_t kSilenceStopMs = 2000;
inline constexpr std::int64_t kLevelIntervalMs = 50;
inline constexpr std::int64_t kMaxRecordingMs = 120'000;
// What 120 s hold: the most a recording keeps, whatever its clock says (a
// device that delivers faster than real time reaches it sooner).
inline constexpr std::size_t kMaxRecordingSamples = kMaxRecordingMs * kCaptureRate / 1000;

using LevelQueue = core::BoundedQueue<float>;
using SilenceQueue = core::BoundedQueue<bool>;

class Capture {
 public:
  Capture(std::shared_ptr<Locked<std::vector<float>>> samples, const core::Clock& clock);

  const std::shared_ptr<LevelQueue>& levels() const { return levels_; }
  const std::shared_ptr<SilenceQueue>& silence() const { return silence_; }
  bool stopped() const { return stop_flag_.load(); }

  // From here on blocks are taken as `channels` × `sample_rate`.
  void begin(std::uint16_t channels, std::uint32_t sample_rate);
  // The stream's data callback (the capture thread): no waiting, no logging.
  void on_input_data(std::span<const float> interleaved);
  // The tasks see their queues end.
  void close_queues();

 private:
  void offer_stop();

  const std::shared_ptr<Locked<std::vector<float>>> samples_;
  const core::Clock& clock_;
  const std::shared_ptr<LevelQueue> levels_ = std::make_shared<LevelQueue>(kLevelQueueCapacity);
  const std::shared_ptr<SilenceQueue> silence_ = std::make_shared<SilenceQueue>(1);
  std::atomic<bool> stop_flag_{false};
  std::uint16_t channels_ = 1;
  std::uint32_t sample_rate_ = 16000;
  std::int64_t started_at_ = 0;
  Locked<std::int64_t> last_level_at_;
  Locked<std::optional<std::int64_t>> silence_since_;
  // The block in hand converted to mono at 16 000, when it came in another
  // form; used by the capture thread only.
  std::vector<float> converted_;
};

// The open stream of recording `generation`; closing it closes the device's
// stream and then the capture's queues.
class RecordingStream final : public core::os::audio::InputStream {
 public:
  RecordingStream(std::shared_ptr<core::os::audio::InputStream> device_stream, std::shared_ptr<Capture> capture,
                  std::uint64_t generation)
      : device_stream_(std::move(device_stream)), capture_(std::move(capture)), generation_(generation) {}
  ~RecordingStream() override { close(); }
  void close() override;
  std::uint64_t generation() const { return generation_; }

 private:
  std::mutex mutex_;
  std::shared_ptr<core::os::audio::InputStream> device_stream_;
  std::shared_ptr<Capture> capture_;
  const std::uint64_t generation_;
};

// Finds the default input device, chooses its configuration, and builds and
// starts the stream that feeds `capture`; the error of the step that failed.
core::Result<std::shared_ptr<RecordingStream>> open_input_stream(core::os::audio::AudioSystem& system,
                                                                 std::shared_ptr<Capture> capture,
                                                                 std::uint64_t generation);

}  // namespace murmelle::audio
