/*
 * Opens PCM handles, turns ALSA's negative return codes into errors with readable text, and maps
 * the program's sample formats to ALSA's.
 */
#include "core/os/audio/linux/alsa_pcm.hpp"

namespace core::os::audio::alsa {

Error alsa_error(const std::string& what, int code) { return Error(what + " failed: " + snd_strerror(code)); }

Result<Pcm> open_pcm(const std::string& name, snd_pcm_stream_t direction, int mode) {
  snd_pcm_t* pcm = nullptr;
  if (int rc = snd_pcm_open(&pcm, name.c_str(), direction, mode); rc < 0)
    return std::unexpected(alsa_error("Opening audio device \"" + name + "\"", rc));
  // Ownership starts only after the open has succeeded, so a failed open leaves nothing to close.
  return Pcm(pcm);
}

snd_pcm_format_t to_alsa(SampleFormat format) {
  switch (format) {
    case SampleFormat::i8: return SND_PCM_FORMAT_S8;
    case SampleFormat::i16: return SND_PCM_FORMAT_S16_LE;
    // In S24_LE each sample fills a 4-byte word; packed 3-byte samples are a different ALSA
    // format.
    case SampleFormat::i24: return SND_PCM_FORMAT_S24_LE;
    case SampleFormat::i32: return SND_PCM_FORMAT_S32_LE;
    case SampleFormat::u8: return SND_PCM_FORMAT_U8;
    case SampleFormat::u16: return SND_PCM_FORMAT_U16_LE;
    case SampleFormat::f32: return SND_PCM_FORMAT_FLOAT_LE;
    case SampleFormat::f64: return SND_PCM_FORMAT_FLOAT64_LE;
  }
  return SND_PCM_FORMAT_UNKNOWN;
}

}  // namespace core::os::audio::alsa
