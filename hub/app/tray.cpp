/*
 * Fills the tray's menu and icon and routes a chosen item to its action by id.
 */
#include "hub/app/tray.hpp"

#include "hub/app/tray_icon.hpp"

namespace pellmoor::tray {

core::Status setup(core::os::Tray& tray, Actions actions) {
  tray.set_menu({{"show", "Pellmoor Settings"}, core::os::TrayItem::separator(), {"quit", "Quit Pellmoor"}});
  if (auto icon = tray.set_icon(icon_png()); !icon) return core::fail("tray icon", icon.error());
  // The ids must match those given to set_menu; another id does nothing.
  tray.on_item([actions = std::move(actions)](const std::string& id) {
    if (id == "show") actions.show();
    else if (id == "quit") actions.quit();
  });
  return {};
}

void show_window(core::shell::Window* window) {
  if (!window) return;
  window->show();
  window->set_focus();
}

}  // namespace pellmoor::tray
