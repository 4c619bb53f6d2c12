#include "canvas/app/canvas_state.hpp"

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

void remove_interrupted_saves(const std::filesystem::path& data_dir) {
  // A temporary that cannot be removed is only clutter; the next save works regardless.
  (void)core::files::remove_stale_temps(state_file(data_dir));
}

}  // namespace tessaly
