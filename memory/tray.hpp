#pragma once
// Neurovel lives in the tray. The indicator reports no clicks on the icon
// itself, so its menu carries every action: "Open Neurovel", "Restart
// Server", "Quit".
#include <string_view>

#include "core/base/error.hpp"
#include "core/os/tray/tray.hpp"
#include "sidecar-kit/tray_menu.hpp"

namespace neurovel::tray {

using Actions = sidecar_kit::tray::Actions;

// The menu, the tooltip "Neurovel", the icon (a template image: the panel
// draws it from its alpha) and the menu handler; fails when the icon cannot
// be set.
core::Status setup(core::os::Tray& tray, Actions actions);

// The 32 x 32 icon as PNG: a database cylinder of three discs, light grey on
// transparency.
std::string_view icon_png();

}  // namespace neurovel::tray
