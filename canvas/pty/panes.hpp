#pragma once
// The panes' operations behind their commands. Each pane runs the login
// shell on a pseudo-terminal of its own; one reader per pane hands its
// output to the ring, the audit and the event "pty-output-<id>" (Base64),
// and announces "pane-exited" with the id once the output ends.

#include <string>
#include <string_view>

#include "canvas/pty/app_state.hpp"
#include "core/base/error.hpp"
#include "core/proc/pty.hpp"

namespace tessaly::pty {

inline constexpr std::string_view kOutputEventPrefix = "pty-output-";
inline constexpr std::string_view kExitedEvent = "pane-exited";
inline constexpr std::string_view kNoSuchPane = "no such pane";

// A pane already under `id` is replaced, and its session ended as a closed one's.
core::Status spawn_pty(const std::string& id, core::proc::WindowSize size, const AppState& state);
// Audited first, whether or not the pane exists, with how the terminal
// shows what is typed at that moment, so the audit can keep what is not
// shown out of the record.
core::Status write_to_pty(const std::string& id, std::string_view bytes, const AppState& state);
// An unknown id changes nothing.
void resize_pty(std::string_view id, core::proc::WindowSize size, const AppState& state);
// The shell is told its input ended; whatever of its session is still there
// after the grace is hung up, then killed. Returns at once.
void close_pty(std::string_view id, const AppState& state);
// The ring in standard Base64; empty text for an unknown id.
std::string get_buffer(std::string_view id, const AppState& state);

}  // namespace tessaly::pty
