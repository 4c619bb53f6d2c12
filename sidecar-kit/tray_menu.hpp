#pragma once
// The tray of an app that runs a companion server. The indicator reports no
// clicks on the icon itself, so its menu carries every action: "Open
// <product>", "Restart Server", a separator, "Quit".

#include <functional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/os/tray/tray.hpp"

namespace sidecar_kit::tray {

struct Actions {
  std::function<void()> open;     // "Open <product>"
  std::function<void()> restart;  // "Restart Server"
  std::function<void()> quit;     // "Quit"
};

// The menu, the tooltip `product`, `icon_png` as a template image (tinted by
// the panel) and the menu handler, which matches ids exactly and ignores any
// other; fails when the icon cannot be set.
core::Status setup(core::os::Tray& tray, const std::string& product, std::string_view icon_png, Actions actions);

}  // namespace sidecar_kit::tray
