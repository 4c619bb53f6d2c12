#pragma once
// Murmelle's tray icon and the ways the shell reaches the app from outside
// its windows: the tray menu ("Settings...", "Transcription History",
// "Quit Murmelle"), a click on the icon, and a second launch. Each handler
// reaches the windows by label and ignores a window that is not there.

#include <functional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/os/tray/tray.hpp"
#include "core/shell/desktop/window.hpp"

namespace murmelle {

// What the handlers reach of the running shell, on the main thread.
struct ShellAccess {
  // The window of that label; null when there is none.
  std::function<core::shell::Window*(std::string_view label)> window;
  // An event to every window.
  std::function<void(std::string_view event, const core::json::Json& payload)> emit;
  // Ends the application with this status.
  std::function<void(int status)> quit;
};

// Something that happened to the tray icon itself.
struct TrayIconEvent {
  enum class Kind { click, double_click, enter, move, leave };
  enum class Button { left, right, middle };
  enum class ButtonState { up, down };
  Kind kind = Kind::click;
  Button button = Button::left;
  ButtonState state = ButtonState::up;
};

// The menu, the tooltip "Murmelle", the icon (a template glyph) and the menu
// handler; fails when the icon cannot be set.
core::Status setup_tray(core::os::Tray& tray, ShellAccess shell);

// "settings" shows and focuses the settings window; "history" does the same
// and then sends "navigate-to" "history"; "quit" ends with 0; anything else,
// nothing.
void on_tray_menu_event(const ShellAccess& shell, const std::string& id);

// A released left click toggles the settings window: hidden when it was
// visible, else shown and focused. Every other event is ignored.
void on_tray_icon_event(const ShellAccess& shell, const TrayIconEvent& event);

// A later launch of the program shows and focuses the settings window.
void on_second_instance(const ShellAccess& shell);

// The 32 x 32 glyph as PNG: a microphone, light grey on transparency (the
// same image as icons/tray-icon.png).
const std::string& tray_icon_png();

}  // namespace murmelle
