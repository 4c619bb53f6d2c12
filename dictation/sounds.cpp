/*
 * Synthesises the two feedback tones as WAV images in memory and hands them to the audio system
 * for playback. Each image is computed on the first request for it and shared from then on, so
 * later calls cost nothing and the returned references stay valid for detached playback threads.
 */
#include "dictation/sounds.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

#include "core/os/audio/wav.hpp"
#include "dictation/capture.hpp"

namespace murmelle {
namespace {

constexpr std::uint32_t kSoundRate = 44100;
constexpr double kSoundPeak = 16383.0;
// Each tone rises from and falls back to 0 over 5 ms, so nothing clicks.
constexpr double kFadeSamples = kSoundRate * 0.005;

struct SoundTone {
  double hz;
  std::size_t samples;
};

std::vector<std::uint8_t> make_sound(std::initializer_list<SoundTone> tones) {
  std::vector<double> wave;
  for (const SoundTone& tone : tones) {
    for (std::size_t n = 0; n < tone.samples; ++n) {
      // With 220.5 fade samples, sample 0 gets factor 0, sample 110 about 0.5, and the middle
      // stays at 1. The unsigned subtraction cannot wrap, because n is below tone.samples.
      const double fade = std::min({1.0, n / kFadeSamples, (tone.samples - 1 - n) / kFadeSamples});
      wave.push_back(fade * std::sin(2.0 * std::numbers::pi * tone.hz * n / kSoundRate));
    }
  }
  // One peak over all tones keeps their relative loudness. It divides below, so a sound needs at
  // least one nonzero sample.
  double peak = 0.0;
  for (double v : wave) peak = std::max(peak, std::abs(v));
  std::vector<std::int16_t> samples(wave.size());
  for (std::size_t i = 0; i < wave.size(); ++i)
    samples[i] = static_cast<std::int16_t>(std::lround(wave[i] / peak * kSoundPeak));
  return core::os::audio::encode_wav_pcm16(samples, 1, kSoundRate);
}

}  // namespace

const std::vector<std::uint8_t>& start_sound() {
  static const std::vector<std::uint8_t> sound = make_sound({{880.0, 5292}});
  return sound;
}

const std::vector<std::uint8_t>& stop_sound() {
  static const std::vector<std::uint8_t> sound = make_sound({{660.0, 3528}, {440.0, 3528}});
  return sound;
}

void play_feedback_sound(const std::vector<std::uint8_t>& wav) {
  // The thread's own shared pointer keeps the audio system alive until playback ends.
  std::shared_ptr<core::os::audio::AudioSystem> audio = capture_services().audio;
  // The sounds live as long as the program, so the thread keeps a reference.
  std::thread([audio, &wav] { (void)audio->play_wav(wav); }).detach();
}

}  // namespace murmelle
