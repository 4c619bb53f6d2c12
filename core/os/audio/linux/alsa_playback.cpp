// Playback of a WAV file in memory on the ALSA output, to its end.

#include "core/os/audio/linux/alsa_audio.hpp"
#include "core/os/audio/linux/alsa_pcm.hpp"
#include "core/os/audio/wav.hpp"

namespace core::os::audio {
namespace {
// The latency asked of the output: short sounds start at once.
constexpr unsigned playback_latency_us = 100'000;
}  // namespace

// The file is decoded before the device is opened, so a malformed one fails without touching the
// output. The decoded data points into the caller's buffer, which is read until the last write.
Status AlsaAudioSystem::play_wav(std::span<const std::uint8_t> file) {
  auto wav = decode_wav(file);
  if (!wav) return std::unexpected(wav.error());
  auto pcm = alsa::open_pcm(playback_pcm_, SND_PCM_STREAM_PLAYBACK, 0);
  if (!pcm) return std::unexpected(pcm.error());
  // The 1 allows ALSA to resample when the device lacks the file's rate.
  if (int rc = snd_pcm_set_params(pcm->get(), alsa::to_alsa(wav->format), SND_PCM_ACCESS_RW_INTERLEAVED,
                                  wav->channels, wav->sample_rate, 1, playback_latency_us);
      rc < 0)
    return std::unexpected(alsa::alsa_error("Configuring the audio output", rc));
  // decode_wav yields only i16 or f32, hence 2 or 4 bytes a sample: a stereo i16 frame takes 4.
  const std::size_t frame_bytes = wav->channels * (wav->format == SampleFormat::i16 ? 2u : 4u);
  const std::uint8_t* at = wav->data.data();
  snd_pcm_uframes_t left = wav->data.size() / frame_bytes;
  while (left > 0) {
    snd_pcm_sframes_t written = snd_pcm_writei(pcm->get(), at, left);
    if (written < 0) {
      if (int rc = snd_pcm_recover(pcm->get(), static_cast<int>(written), 1); rc < 0)
        return std::unexpected(alsa::alsa_error("Writing to the audio output", rc));
      // Nothing was consumed, so the same frames are written again after the recovery.
      continue;
    }
    at += static_cast<std::size_t>(written) * frame_bytes;
    left -= static_cast<snd_pcm_uframes_t>(written);
  }
  // Waits until the queued frames have played; closing the handle without this could cut off the
  // end.
  if (int rc = snd_pcm_drain(pcm->get()); rc < 0)
    return std::unexpected(alsa::alsa_error("Finishing the sound", rc));
  return {};
}

}  // namespace core::os::audio
