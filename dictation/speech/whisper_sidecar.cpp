/*
 * Transcribes offline by writing the recording to a temporary WAV file, running whisper-cli on it
 * and cleaning up the text it prints. WhisperSidecar::transcribe drives the steps: pick a fresh
 * path, encode, write the file, run the tool. Until the file is written, a failing step leaves
 * nothing for the caller to remove; from then on run_whisper_cli is responsible for deleting it.
 */
#include "dictation/speech/whisper_sidecar.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/base/trim.hpp"
#include "core/base/unique_fd.hpp"
#include "core/base/utf8.hpp"
#include "core/crypto/random.hpp"
#include "core/proc/process.hpp"
#include "core/proc/which.hpp"
#include "dictation/speech/wav.hpp"

namespace murmelle::speech {
namespace {

std::string path_text(const std::filesystem::path& path) { return core::utf8_lossy(path.native()); }

// The whole image to a file that did not exist: no one else's file is
// replaced or written through, and no one else may read the recording. A
// file this call created and could not fill is removed again.
core::Status write_new_private_file(const std::filesystem::path& path, std::string_view bytes) {
  int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (raw < 0) return core::fail(std::strerror(errno));
  core::UniqueFd fd(raw);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before unlink(), which may itself change errno.
      auto failed = core::fail(std::strerror(errno));
      ::unlink(path.c_str());
      return failed;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::optional<std::string> find_whisper_cli() {
  static constexpr std::array<const char*, 3> kKnown = {"/usr/local/bin/whisper-cli", "/opt/homebrew/bin/whisper-cli",
                                                        "/usr/bin/whisper-cli"};
  // The error code keeps exists() from throwing; a place that cannot be examined is passed over.
  std::error_code ec;
  for (const char* candidate : kKnown)
    if (std::filesystem::exists(candidate, ec)) return std::string(candidate);
  // Searched here rather than by running `which`: the same answer without
  // starting a process on every transcription.
  return core::proc::which("whisper-cli");
}

namespace whisper_sidecar {

// Walks the output line by line. "[info]\r\nGuten Tag\nWelt\n" loses its first line, and the rest
// gives "Guten Tag Welt"; the empty piece after the last "\n" adds a blank that the final trim
// removes.
std::string transcript_from_output(std::string_view out) {
  std::string joined;
  bool first = true;
  for (std::size_t start = 0;;) {
    auto end = out.find('\n', start);
    std::string_view line = out.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Only a "\r" directly before "\n" belongs to the line ending.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!core::trim_ascii_space(line).starts_with('[')) {
      // A flag rather than a test for empty text, since the first kept line may be empty. Empty
      // lines are kept as well, so "a\n\nb" gives two blanks between the letters.
      if (!first) joined += ' ';
      joined += line;
      first = false;
    }
    // Tested after the line was handled, so a last line without "\n" is not lost.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::string(core::trim_ascii_space(joined));
}

core::Result<std::string> run_whisper_cli(const std::string& tool, const std::string& model_path,
                                          const std::string& wav_path, const std::string& language,
                                          std::chrono::milliseconds time_limit) {
  auto done = core::proc::run({.argv = {tool, "--model", model_path, "--file", wav_path, "--no-timestamps", "--language",
                                        language, "--output-txt", "--print-special", "false"},
                               .time_limit = time_limit});
  // The recording, and the transcript that --output-txt leaves beside it.
  std::error_code ignored;
  // Both files go before the result is looked at, so every return below leaves neither behind.
  // Errors are ignored because the transcript file may not exist.
  std::filesystem::remove(wav_path, ignored);
  std::filesystem::remove(wav_path + ".txt", ignored);
  if (!done) return core::fail(done.error().root_message());
  // Asked before success(), so that running out of time gets its own message instead of the tool's
  // error output.
  if (done->status.timed_out)
    return core::fail("whisper-cli failed: no transcript within its time limit (" + done->status.describe() + ")");
  if (!done->status.success()) return core::fail("whisper-cli failed: " + core::utf8_lossy(done->err));
  // Output that is not valid UTF-8 is repaired rather than refused, before it is split into lines.
  return transcript_from_output(core::utf8_lossy(done->out));
}

core::Result<std::filesystem::path> temporary_recording_path() {
  // A random id per recording keeps simultaneous transcriptions apart and lets the exclusive
  // creation of the file succeed.
  auto id = core::crypto::uuid_v4();
  if (!id) return std::unexpected(id.error());
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  if (ec) return core::fail(ec.message());
  return dir / ("murmelle-audio-" + *id + ".wav");
}

}  // namespace whisper_sidecar

core::Result<std::string> WhisperSidecar::transcribe(std::span<const float> samples, const std::string& language) {
  auto path = whisper_sidecar::temporary_recording_path();
  if (!path) return std::unexpected(path.error());
  // Encoded before the file is created, so a recording that is too long never touches the disk.
  auto wav = audio::encode_wav_bytes(samples);
  if (!wav) return std::unexpected(wav.error());
  if (auto written = write_new_private_file(*path, *wav); !written) return std::unexpected(written.error());
  return whisper_sidecar::run_whisper_cli(path_text(tool_path_), path_text(model_path_), path_text(*path), language,
                                          time_limit_);
}

}  // namespace murmelle::speech
