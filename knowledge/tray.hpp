#pragma once
// Thinkrel lives in the tray. The indicator reports no clicks on the icon
// itself, so its menu carries every action: "Open Thinkrel", "Restart
// Server", "Quit".

#include "core/base/error.hpp"
#include "core/os/tray/tray.hpp"
#include "sidecar-kit/tray_menu.hpp"

namespace thinkrel::tray {

using Actions = sidecar_kit::tray::Actions;

// The menu, the tooltip, the glyph (a template image, tinted by the panel)
// and the menu handler; fails when the icon cannot be set.
core::Status setup(core::os::Tray& tray, Actions actions);

// The 18 x 18 glyph as PNG: a page with three lines, black on transparency.
std::string_view icon_png();

}  // namespace thinkrel::tray
