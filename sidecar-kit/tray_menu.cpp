/*
 * Fills the tray first and registers the click handler last, tying the menu's item ids to the
 * caller's actions.
 */
#include "sidecar-kit/tray_menu.hpp"

namespace sidecar_kit::tray {

core::Status setup(core::os::Tray& tray, const std::string& product, std::string_view icon_png, Actions actions) {
  tray.set_menu({{"open", "Open " + product}, {"restart", "Restart Server"}, core::os::TrayItem::separator(),
                 {"quit", "Quit"}});
  tray.set_tooltip(product);
  tray.set_icon_as_template(true);
  // On failure the menu and tooltip stay set, but no handler is registered.
  if (auto icon = tray.set_icon(icon_png); !icon) return core::fail("tray icon", icon.error());
  // The handler owns the actions, as clicks come after setup returns.
  tray.on_item([actions = std::move(actions)](const std::string& id) {
    if (id == "open") actions.open();
    else if (id == "restart") actions.restart();
    else if (id == "quit") actions.quit();
  });
  return {};
}

}  // namespace sidecar_kit::tray
