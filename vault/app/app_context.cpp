#include "vault/app/app_context.hpp"

#include <string>

namespace lockmere::app {
namespace {

// Base64 of the minisign public-key file whose secret half signs the vault's
// update packages.
constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDk4NDU2MDc3RjRDMjRFNQpSV1RsSkV4L0IxYUVDWUIrRHRDcHZaUW91"
    "eWpSNFoveFZWOVo2eWthelpzUWJiV3VUcFQ2azRISAo=";

// The update service's address is a build setting (LOCKMERE_UPDATE_SERVICE);
// without one no feed is contacted.
std::vector<std::string> update_endpoints() {
  const std::string service = LOCKMERE_UPDATE_SERVICE;
  if (service.empty()) return {};
  return {service + "/api/updates/lockmere"};
}

core::shell::WindowConfig main_window() {
  core::shell::WindowConfig w;
  w.label = kMainWindow;
  w.title = "Lockmere";
  w.page = "index.html";
  w.size = {1100, 720};
  w.min_size = core::shell::Size{900, 600};
  // The page draws under a transparent title bar; the window buttons float over it.
  w.transparent = true;
  w.title_bar = core::shell::TitleBarStyle::overlay;
  w.hidden_title = true;
  return w;
}

// The page may query the shell, drag the window by its title area, choose a
// folder, open addresses, drive the self-update and restart after it.
// Every other shell operation is refused.
core::shell::PermissionConfig permissions() {
  return {{{"main-capability",
            {std::string(kMainWindow)},
            {"core:default", "core:window:allow-start-dragging", "dialog:allow-open", "opener:default",
             "updater:default", "process:allow-restart"}}},
          {}};
}

}  // namespace

core::shell::AppConfig app_context(std::vector<core::shell::Asset> assets) {
  core::shell::AppConfig config;
  config.identity = {"Lockmere", "1.0.10", "com.tindleworks.lockmere", "lockmere",
                     "Lockmere \xE2\x80\x94 encrypted secrets vault with MCP integration (Belmorix Suite by Tindleworks)",
                     {}};
  config.windows = {main_window()};
  config.permissions = permissions();
  config.updater = core::shell::UpdaterConfig{update_endpoints(), std::string(kUpdatePublicKey)};
  config.assets = std::move(assets);
  return config;
}

}  // namespace lockmere::app
