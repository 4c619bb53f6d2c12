#pragma once
// What the ALSA capture device, its stream and playback share: an owned PCM
// handle and the error texts.

#include <alsa/asoundlib.h>

#include <memory>
#include <string>

#include "core/base/error.hpp"
#include "core/os/audio/audio.hpp"

namespace core::os::audio::alsa {

struct PcmCloser {
  void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

Result<Pcm> open_pcm(const std::string& name, snd_pcm_stream_t direction, int mode);

// "<what> failed: <ALSA's text>".
Error alsa_error(const std::string& what, int code);

snd_pcm_format_t to_alsa(SampleFormat format);

}  // namespace core::os::audio::alsa
