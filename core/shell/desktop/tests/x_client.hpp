#pragma once
// A plain X client for the window tests, on the display in $DISPLAY.

#include <string>

namespace core::shell::testing {

// What a window manager sends when the user clicks a window's close button:
// WM_DELETE_WINDOW to the top-level window with this title. False when no
// such window is listed.
bool ask_to_close(const std::string& title);

}  // namespace core::shell::testing
