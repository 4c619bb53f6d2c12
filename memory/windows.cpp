#include "memory/windows.hpp"

#include <string>
#include <string_view>

#include "sidecar-kit/tls.hpp"

namespace neurovel {
namespace {

// Base64 of the minisign public-key file whose secret half signs Neurovel's
// update packages.
constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMkNCM0QwM0ZDOUU3QzIwMwpSV1FEd3VmSlA5Q3pMSmlMUnk2K0Jk"
    "Ukp4NmUxM2d5M0tSVk9hZHUyckpHNWFabFVDV2EvNDdBNgo=";

// The update service's address is a build setting (NEUROVEL_UPDATE_SERVICE);
// without one no feed is contacted.
std::vector<std::string> update_endpoints() {
  const std::string service = NEUROVEL_UPDATE_SERVICE;
  if (service.empty()) return {};
  return {service + "/api/updates/neurovel"};
}

// Created hidden: the tray and a second launch show it. A tray program:
// reached through its indicator, not the task bar.
core::shell::WindowConfig main_window() {
  core::shell::WindowConfig w;
  w.label = kMainWindow;
  w.title = "Neurovel";
  w.size = {480, 600};
  w.resizable = false;
  w.visible = false;
  w.skip_taskbar = true;
  return w;
}

// The main window's page may query the shell (metadata, events, paths,
// images, menus, tray, window and web-view state), switch launch at login,
// open the server's client configuration, drive the self-update and relaunch
// after it. It changes no window and runs no program. The memory browser
// gets nothing of the shell: it needs only the app's own commands.
core::shell::PermissionConfig permissions(const sidecar_kit::Profile& profile) {
  return {{{"main-capability",
            {std::string(kMainWindow)},
            {"core:default", "autostart:default", "shell:allow-open", "shell:allow-execute", "shell:allow-spawn",
             "shell:allow-stdin-write", "shell:allow-kill", "updater:default", "process:allow-restart"}}},
          {{"plugin:shell|open", {"path", {sidecar_kit::tls::get_client_config_path(profile)}}},
           {"plugin:shell|execute", {"program", {}}},
           {"plugin:shell|spawn", {"program", {}}}}};
}

}  // namespace

core::shell::WindowConfig browser_window() {
  core::shell::WindowConfig w;
  w.label = kBrowserWindow;
  w.title = "Memory Browser — Neurovel";
  w.size = {1100, 720};
  w.min_size = core::shell::Size{720, 480};
  // Its page, granted nothing of the shell, draws the browser by this label.
  w.label_in_address = true;
  return w;
}

core::shell::AppConfig app_context(const sidecar_kit::Profile& profile, std::vector<core::shell::Asset> assets) {
  core::shell::AppConfig config;
  config.identity = {"Neurovel", "1.0.10", "com.tindleworks.neurovel", "neurovel", "", {}};
  config.windows = {main_window()};
  config.permissions = permissions(profile);
  config.updater = core::shell::UpdaterConfig{update_endpoints(), std::string(kUpdatePublicKey)};
  config.assets = std::move(assets);
  return config;
}

}  // namespace neurovel
