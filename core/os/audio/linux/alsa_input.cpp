// The ALSA capture device: its ranges from the hardware parameters, and a
// stream read on a thread of its own.

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>

#include "core/os/audio/linux/alsa_audio.hpp"
#include "core/os/audio/linux/alsa_pcm.hpp"

namespace core::os::audio {
namespace {

using alsa::alsa_error;
using alsa::Pcm;

// The formats a range is reported for, in the order they are listed.
constexpr SampleFormat listed_formats[] = {SampleFormat::f32, SampleFormat::i16, SampleFormat::i32,
                                           SampleFormat::i24, SampleFormat::u8};
// Devices that take any channel count report them up to this many.
constexpr unsigned most_listed_channels = 32;
// The stream's own default buffer: blocks of 50 ms within 500 ms.
constexpr unsigned default_period_us = 50'000;
constexpr unsigned default_buffer_us = 500'000;
// How long the capture thread waits for data before it looks at close().
constexpr int wait_slice_ms = 100;

std::uint32_t clamp_frames(snd_pcm_uframes_t frames) {
  return frames > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                            : static_cast<std::uint32_t>(frames);
}

struct HwParamsFree {
  void operator()(snd_pcm_hw_params_t* params) const { snd_pcm_hw_params_free(params); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;

// An opened capture device with the whole space of configurations it takes.
struct CaptureSpace {
  snd_pcm_t* pcm;
  HwParams params;
};

Result<CaptureSpace> capture_space(snd_pcm_t* pcm) {
  snd_pcm_hw_params_t* params = nullptr;
  if (int rc = snd_pcm_hw_params_malloc(&params); rc < 0) return std::unexpected(alsa_error("Allocating the audio parameters", rc));
  HwParams owned(params);
  if (int rc = snd_pcm_hw_params_any(pcm, params); rc < 0)
    return std::unexpected(alsa_error("Reading the audio device's configurations", rc));
  return CaptureSpace{pcm, std::move(owned)};
}

class AlsaInputStream final : public InputStream {
 public:
  AlsaInputStream(Pcm pcm, unsigned channels, snd_pcm_uframes_t period, DataCallback on_data,
                  ErrorCallback on_error)
      : pcm_(std::move(pcm)), channels_(channels), period_(period), on_data_(std::move(on_data)),
        on_error_(std::move(on_error)) {}
  ~AlsaInputStream() override { close(); }

  void start() { thread_ = std::thread([this] { read_loop(); }); }

  void close() override {
    closing_.store(true);
    if (thread_.joinable()) thread_.join();
    pcm_.reset();
  }

 private:
  void read_loop() {
    std::vector<float> block(period_ * channels_);
    while (!closing_.load()) {
      // Frames a device returns without writing them (ALSA's null device
      // does so) read as silence, not as the previous block again.
      std::fill(block.begin(), block.end(), 0.0f);
      snd_pcm_sframes_t got = snd_pcm_readi(pcm_.get(), block.data(), period_);
      if (got == -EAGAIN) {
        // Nothing yet: wait for data, a slice at a time, to see close().
        const int rc = snd_pcm_wait(pcm_.get(), wait_slice_ms);
        if (rc >= 0) continue;
        got = rc;
      }
      if (got < 0) {
        on_error_(alsa_error("Reading from the audio device", static_cast<int>(got)));
        if (int rc = snd_pcm_recover(pcm_.get(), static_cast<int>(got), 1); rc < 0) {
          on_error_(alsa_error("Recovering the audio stream", rc));
          return;
        }
        snd_pcm_start(pcm_.get());
        continue;
      }
      on_data_(std::span<const float>(block.data(), static_cast<std::size_t>(got) * channels_));
    }
  }

  Pcm pcm_;
  const unsigned channels_;
  const snd_pcm_uframes_t period_;
  DataCallback on_data_;
  ErrorCallback on_error_;
  std::atomic<bool> closing_{false};
  std::thread thread_;
};

// The device keeps the handle its lookup opened, so that a recording's
// start (the lookup, the ranges, the stream) opens the PCM once, as arecord
// does: each open reads the ALSA configuration and sets up its plugins.
class AlsaInputDevice final : public InputDevice {
 public:
  AlsaInputDevice(std::string pcm_name, Pcm pcm) : pcm_name_(std::move(pcm_name)), pcm_(std::move(pcm)) {}

  Result<std::string> name() override { return pcm_name_; }

  Result<std::vector<ConfigRange>> supported_ranges() override {
    auto space = opened_space();
    if (!space) return std::unexpected(space.error());
    snd_pcm_t* pcm = space->pcm;
    const snd_pcm_hw_params_t* any = space->params.get();
    unsigned min_channels = 0, max_channels = 0;
    snd_pcm_hw_params_get_channels_min(any, &min_channels);
    snd_pcm_hw_params_get_channels_max(any, &max_channels);
    max_channels = std::min(max_channels, std::max(min_channels, most_listed_channels));

    std::vector<ConfigRange> ranges;
    snd_pcm_hw_params_t* one;
    snd_pcm_hw_params_alloca(&one);
    for (SampleFormat format : listed_formats) {
      for (unsigned channels = min_channels; channels <= max_channels; ++channels) {
        snd_pcm_hw_params_copy(one, any);
        if (snd_pcm_hw_params_set_format(pcm, one, alsa::to_alsa(format)) < 0) break;
        if (snd_pcm_hw_params_set_channels(pcm, one, channels) < 0) continue;
        ConfigRange range;
        range.channels = static_cast<std::uint16_t>(channels);
        range.format = format;
        int dir = 0;
        snd_pcm_hw_params_get_rate_min(one, &range.min_rate, &dir);
        snd_pcm_hw_params_get_rate_max(one, &range.max_rate, &dir);
        snd_pcm_uframes_t frames = 0;
        snd_pcm_hw_params_get_buffer_size_min(one, &frames);
        range.min_buffer_frames = clamp_frames(frames);
        snd_pcm_hw_params_get_buffer_size_max(one, &frames);
        range.max_buffer_frames = clamp_frames(frames);
        ranges.push_back(range);
      }
    }
    return ranges;
  }

  // The first listed format the device takes, its fewest channels and the
  // rate nearest 48 000.
  Result<StreamConfig> default_config() override {
    auto space = opened_space();
    if (!space) return std::unexpected(space.error());
    snd_pcm_t* pcm = space->pcm;
    snd_pcm_hw_params_t* params = space->params.get();
    StreamConfig config;
    bool found = false;
    for (SampleFormat format : listed_formats) {
      if (snd_pcm_hw_params_set_format(pcm, params, alsa::to_alsa(format)) == 0) {
        config.format = format;
        found = true;
        break;
      }
    }
    if (!found) return fail("The audio device offers no known sample format");
    unsigned channels = 0, rate = 48000;
    snd_pcm_hw_params_set_channels_first(pcm, params, &channels);
    if (int rc = snd_pcm_hw_params_set_rate_near(pcm, params, &rate, nullptr); rc < 0)
      return std::unexpected(alsa_error("Choosing the audio device's rate", rc));
    config.channels = static_cast<std::uint16_t>(channels);
    config.sample_rate = rate;
    return config;
  }

  Result<std::shared_ptr<InputStream>> open_input(const StreamConfig& config, DataCallback on_data,
                                                  ErrorCallback on_error) override {
    auto space = opened_space();
    if (!space) return std::unexpected(space.error());
    snd_pcm_t* p = space->pcm;
    snd_pcm_hw_params_t* params = space->params.get();
    const unsigned rate = config.sample_rate;
    const std::pair<const char*, int> steps[] = {
        {"Choosing interleaved access", snd_pcm_hw_params_set_access(p, params, SND_PCM_ACCESS_RW_INTERLEAVED)},
        {"Choosing 32-bit float samples", snd_pcm_hw_params_set_format(p, params, SND_PCM_FORMAT_FLOAT_LE)},
        {"Choosing the channel count", snd_pcm_hw_params_set_channels(p, params, config.channels)},
        {"Choosing the sample rate", snd_pcm_hw_params_set_rate(p, params, rate, 0)},
    };
    for (const auto& [what, rc] : steps)
      if (rc < 0) return std::unexpected(alsa_error(what, rc));
    if (config.buffer_frames) {
      snd_pcm_uframes_t frames = *config.buffer_frames;
      if (int rc = snd_pcm_hw_params_set_buffer_size_near(p, params, &frames); rc < 0)
        return std::unexpected(alsa_error("Choosing the buffer size", rc));
    } else {
      unsigned period_us = default_period_us, buffer_us = default_buffer_us;
      snd_pcm_hw_params_set_period_time_near(p, params, &period_us, nullptr);
      snd_pcm_hw_params_set_buffer_time_near(p, params, &buffer_us, nullptr);
    }
    if (int rc = snd_pcm_hw_params(p, params); rc < 0)
      return std::unexpected(alsa_error("Configuring the audio device", rc));
    snd_pcm_uframes_t period = 0;
    snd_pcm_hw_params_get_period_size(params, &period, nullptr);
    if (period == 0) return fail("The audio device chose an empty period");
    if (int rc = snd_pcm_start(p); rc < 0) return std::unexpected(alsa_error("Starting the audio stream", rc));
    // The stream owns the handle from here; a later stream opens its own.
    auto stream = std::make_shared<AlsaInputStream>(std::move(pcm_), config.channels, period, std::move(on_data),
                                                    std::move(on_error));
    stream->start();
    return stream;
  }

 private:
  // The held handle, opened again when a stream has taken it.
  Result<snd_pcm_t*> opened() {
    if (!pcm_) {
      auto pcm = alsa::open_pcm(pcm_name_, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
      if (!pcm) return std::unexpected(pcm.error());
      pcm_ = std::move(*pcm);
    }
    return pcm_.get();
  }

  // The held handle and its space of configurations.
  Result<CaptureSpace> opened_space() {
    auto held = opened();
    if (!held) return std::unexpected(held.error());
    return capture_space(*held);
  }

  std::string pcm_name_;
  Pcm pcm_;
};

}  // namespace

std::shared_ptr<InputDevice> AlsaAudioSystem::default_input() {
  auto pcm = alsa::open_pcm(capture_pcm_, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (!pcm) return nullptr;
  return std::make_shared<AlsaInputDevice>(capture_pcm_, std::move(*pcm));
}

}  // namespace core::os::audio
