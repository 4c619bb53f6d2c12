#pragma once
// An ALSA configuration for tests of the real ALSA path: its default device
// captures the raw samples of one file and plays into another, both on ALSA's
// null device, which keeps no time (a stream reads as fast as it asks).

#include <filesystem>
#include <string>

#include "core/base/files.hpp"

namespace core::os::audio {

// Writes `home`/.asoundrc; ALSA reads it from $HOME when it first opens a device.
inline Status write_file_pcm_config(const std::filesystem::path& home, const std::filesystem::path& capture_file,
                                    const std::filesystem::path& playback_file) {
  const std::string text =
      "pcm.!default {\n  type asym\n  capture.pcm \"file_mic\"\n  playback.pcm \"file_speaker\"\n}\n"
      "pcm.file_mic {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n  infile \"" +
      capture_file.string() +
      "\"\n  format \"raw\"\n}\n"
      "pcm.file_speaker {\n  type file\n  slave.pcm \"null\"\n  file \"" +
      playback_file.string() + "\"\n  format \"raw\"\n}\n";
  return files::write_atomic(home / ".asoundrc", text, 0600);
}

}  // namespace core::os::audio
