#pragma once
// Offline transcription: the outside tool whisper-cli run on a temporary WAV
// file of the recording with a downloaded model.

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "dictation/speech/transcriber.hpp"

namespace murmelle::speech {

// The tool at its usual places, else the first executable whisper-cli on
// PATH, as `which` finds it.
std::optional<std::string> find_whisper_cli();

namespace whisper_sidecar {

// Like every child of the suite, the tool has a time limit: past it its
// process group is stopped and the transcription fails.
inline constexpr std::chrono::milliseconds kTimeLimit = std::chrono::minutes(15);

// The transcript in the tool's standard output: lines whose first
// character that is not white space is "[" are dropped, the rest joined by
// one blank and trimmed.
std::string transcript_from_output(std::string_view out);

// Runs the tool on `wav_path` and removes that file once the tool has ended
// (or could not start).
core::Result<std::string> run_whisper_cli(const std::string& tool, const std::string& model_path,
                                          const std::string& wav_path, const std::string& language,
                                          std::chrono::milliseconds time_limit = kTimeLimit);

// "murmelle-audio-<uuid v4>.wav" in the system's temporary directory.
core::Result<std::filesystem::path> temporary_recording_path();

}  // namespace whisper_sidecar

class WhisperSidecar final : public Transcriber {
 public:
  WhisperSidecar(std::filesystem::path model_path, std::filesystem::path tool_path,
                 std::chrono::milliseconds time_limit = whisper_sidecar::kTimeLimit)
      : model_path_(std::move(model_path)), tool_path_(std::move(tool_path)), time_limit_(time_limit) {}
  // Writes the recording to a new temporary file (created exclusively, 0600)
  // and hands it to the tool.
  core::Result<std::string> transcribe(std::span<const float> samples, const std::string& language) override;

 private:
  std::filesystem::path model_path_;
  std::filesystem::path tool_path_;
  std::chrono::milliseconds time_limit_;
};

}  // namespace murmelle::speech
