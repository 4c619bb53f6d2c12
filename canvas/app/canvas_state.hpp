#pragma once
// The saved board: one text the interface hands over whole and gets back
// unchanged. The back end never parses it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/clock.hpp"
#include "core/base/error.hpp"

namespace tessaly {

inline constexpr std::string_view kCanvasStateFile = "canvas_state.json";

// The text of the last save, byte for byte; none when there is no file, it
// cannot be read or it is not UTF-8 (the interface then starts a new board).
std::optional<std::string> load_canvas_state(const std::filesystem::path& data_dir);

// Replaces the file in one step: a save cut short, even by SIGKILL, leaves
// the previous text. The failure's text is the system's own, with nothing
// added. The directory is not created here.
core::Status save_canvas_state(const std::filesystem::path& data_dir, std::string_view state);

// Keeps a stored board that the page could not apply before its first save
// replaces it: renames the file to "canvas_state.json.<unix ms>.unread" and
// answers the new path; none when there is no file. A name already taken is
// never replaced. The failure's text is the system's own.
core::Result<std::optional<std::filesystem::path>> set_aside_canvas_state(
    const std::filesystem::path& data_dir, const core::Clock& clock = core::SystemClock::instance());

// Removes what saves cut short by a crash left beside the file. Only while
// nothing saves, at start-up.
void remove_interrupted_saves(const std::filesystem::path& data_dir);

}  // namespace tessaly
