#pragma once
// The hub lives in the tray: its menu shows the console window or quits.

#include <functional>

#include "core/base/error.hpp"
#include "core/os/tray/tray.hpp"
#include "core/shell/desktop/window.hpp"

namespace pellmoor::tray {

struct Actions {
  std::function<void()> show;  // "Pellmoor Settings"
  std::function<void()> quit;  // "Quit Pellmoor"
};

// The menu, the icon and the menu handler; fails when the icon cannot be set.
core::Status setup(core::os::Tray& tray, Actions actions);

// Shows the window and gives it the keyboard focus; no window, nothing happens.
void show_window(core::shell::Window* window);

}  // namespace pellmoor::tray
