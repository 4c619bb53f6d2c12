#pragma once
// Sound through ALSA: the PCM "default" for capture and playback, as the
// user's ALSA configuration defines it.

#include <string>

#include "core/os/audio/audio.hpp"

namespace core::os::audio {

class AlsaAudioSystem final : public AudioSystem {
 public:
  explicit AlsaAudioSystem(std::string capture_pcm = "default", std::string playback_pcm = "default")
      : capture_pcm_(std::move(capture_pcm)), playback_pcm_(std::move(playback_pcm)) {}
  // Null when the capture PCM cannot be opened.
  std::shared_ptr<InputDevice> default_input() override;
  Status play_wav(std::span<const std::uint8_t> wav) override;

 private:
  std::string capture_pcm_;
  std::string playback_pcm_;
};

}  // namespace core::os::audio
