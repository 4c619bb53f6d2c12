#pragma once
// The one operation of every speech provider, cloud or local: a finished
// recording and the language setting in, the transcript out. Each provider
// object serves one transcription; the call blocks the task it runs on
// until the service or the tool has answered.

#include <span>
#include <string>

#include "core/base/error.hpp"

namespace murmelle::speech {

class Transcriber {
 public:
  virtual ~Transcriber() = default;
  // `language` is passed on as the settings hold it, "auto" and "" included.
  virtual core::Result<std::string> transcribe(std::span<const float> samples, const std::string& language) = 0;
};

}  // namespace murmelle::speech
