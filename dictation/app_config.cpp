#include "dictation/app_config.hpp"

#include <string>

namespace murmelle {
namespace {

core::shell::WindowConfig settings_window() {
  core::shell::WindowConfig w;
  w.label = kSettingsWindow;
  w.title = "Murmelle Settings";
  w.page = "/";
  w.size = {680, 540};
  w.centered = true;
  w.resizable = false;
  w.visible = false;
  return w;
}

// The recording indicator: a frameless, see-through strip above the other
// windows, kept out of the task bar; it never takes the focus on its own.
core::shell::WindowConfig overlay_window() {
  core::shell::WindowConfig w;
  w.label = kOverlayWindow;
  w.page = "/overlay";
  w.size = {340, 110};
  w.position = core::shell::Position{20, 60};
  w.resizable = false;
  w.visible = false;
  w.focus = false;
  w.decorations = false;
  w.transparent = true;
  w.always_on_top = true;
  w.skip_taskbar = true;
  return w;
}

// Both windows' own pages may query the shell (metadata, events, images,
// menus, paths, tray, web-view and window state) and open web, mail and
// telephone addresses; the overlay's page also drags its window. Nothing
// else: no files, dialogs, programs, notifications or settings store.
core::shell::PermissionConfig permissions() {
  return {{{"default",
            {std::string(kSettingsWindow), std::string(kOverlayWindow)},
            {"core:default", "opener:default", "core:window:allow-start-dragging"}}},
          {}};
}

}  // namespace

core::shell::AppConfig app_config(std::vector<core::shell::Asset> assets) {
  core::shell::AppConfig config;
  config.identity = {"Murmelle",
                     "1.0.0",
                     "com.tindleworks.murmelle",
                     "murmelle",
                     "Murmelle \xE2\x80\x94 Universal voice interface for any application",
                     {"Tindleworks"}};
  config.windows = {settings_window(), overlay_window()};
  config.permissions = permissions();
  config.assets = std::move(assets);
  return config;
}

}  // namespace murmelle
