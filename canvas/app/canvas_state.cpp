#include "canvas/app/canvas_state.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>

#include "core/base/files.hpp"
#include "core/base/utf8.hpp"

namespace tessaly {
namespace {

std::filesystem::path state_file(const std::filesystem::path& data_dir) { return data_dir / kCanvasStateFile; }

}  // namespace

std::optional<std::string> load_canvas_state(const std::filesystem::path& data_dir) {
  auto text = core::files::read_file(state_file(data_dir));
  if (!text || !core::valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

core::Status save_canvas_state(const std::filesystem::path& data_dir, std::string_view state) {
  // The board holds the user's notes and paths: readable by its owner only.
  auto written = core::files::write_atomic(state_file(data_dir), state, 0600);
  if (!written) return core::fail(written.error().root_message());
  return {};
}

core::Result<std::optional<std::filesystem::path>> set_aside_canvas_state(const std::filesystem::path& data_dir,
                                                                          const core::Clock& clock) {
  const auto from = state_file(data_dir);
  auto to = from;
  to += "." + std::to_string(clock.now_ms()) + ".unread";
  // Not over an earlier board set aside in the same millisecond.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    // Both names are in one directory: a missing name is the board (or the directory).
    if (errno == ENOENT) return std::nullopt;
    return core::fail(std::strerror(errno));
  }
  return to;
}

void remove_interrupted_saves(const std::filesystem::path& data_dir) {
  // A temporary that cannot be removed is only clutter; the next save works regardless.
  (void)core::files::remove_stale_temps(state_file(data_dir));
}

}  // namespace tessaly
