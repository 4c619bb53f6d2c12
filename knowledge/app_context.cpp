#include "knowledge/app_context.hpp"

#include <string>
#include <string_view>

namespace thinkrel {
namespace {

// Base64 of the minisign public-key file whose secret half signs Thinkrel's
// update packages.
constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMkNCM0QwM0ZDOUU3QzIwMwpSV1FEd3VmSlA5Q3pMSmlMUnk2K0Jk"
    "Ukp4NmUxM2d5M0tSVk9hZHUyckpHNWFabFVDV2EvNDdBNgo=";

// The update service's address is a build setting (THINKREL_UPDATE_SERVICE);
// without one no feed is contacted.
std::vector<std::string> update_endpoints() {
  const std::string service = THINKREL_UPDATE_SERVICE;
  if (service.empty()) return {};
  return {service + "/api/updates/thinkrel"};
}

core::shell::WindowConfig main_window() {
  core::shell::WindowConfig w;
  w.label = kMainWindow;
  w.title = "Thinkrel";
  w.page = "index.html";
  w.size = {1050, 680};
  w.min_size = core::shell::Size{720, 500};
  // Created hidden: the tray, a second launch show it.
  w.visible = false;
  // A tray application: reached through its indicator, not the task bar.
  w.skip_taskbar = true;
  // Files dropped on the Import view arrive as window:file-drop.
  w.drag_drop = true;
  return w;
}

// The page may query the shell (metadata, events, paths, images, menus,
// tray, window and web-view state), switch launch at login, ask through
// dialogs, use the child-process operations (with no program allowed),
// drive the self-update and relaunch after an installed update. It changes
// no window and reaches no file.
core::shell::PermissionConfig permissions() {
  return {{{"main-capability",
            {std::string(kMainWindow)},
            {"core:default", "autostart:default", "dialog:allow-ask", "dialog:allow-confirm", "dialog:allow-message",
             "dialog:allow-open", "dialog:allow-save", "shell:allow-open", "shell:allow-execute", "shell:allow-spawn",
             "shell:allow-stdin-write", "shell:allow-kill", "updater:default", "process:allow-restart"}}},
          {}};
}

}  // namespace

core::shell::AppConfig app_context(std::vector<core::shell::Asset> assets) {
  core::shell::AppConfig config;
  config.identity = {"Thinkrel", "1.1.1", "com.tindleworks.thinkrel", "thinkrel", "", {}};
  config.windows = {main_window()};
  config.permissions = permissions();
  config.updater = core::shell::UpdaterConfig{update_endpoints(), std::string(kUpdatePublicKey)};
  config.assets = std::move(assets);
  return config;
}

}  // namespace thinkrel
