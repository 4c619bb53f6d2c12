#include "canvas/app/app_context.hpp"

namespace tessaly {
namespace {

// Base64 of the minisign public-key file whose secret half signs the
// canvas's update packages.
constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOTFERDZCOEMyNURDQzAzOApSV1E0d053bGpHdmRrWlJkYnBEYm1u"
    "M1lhN0ZCVHdGK0c2UHNlbHIvMlI3WDUvWHhFZWw4cUcvWgo=";

core::shell::WindowConfig main_window() {
  core::shell::WindowConfig w;
  w.label = kMainWindow;
  w.title = "Tessaly";
  w.page = "index.html";
  w.size = {1400, 900};
  w.min_size = core::shell::Size{800, 600};
  // The board reaches the top edge under a see-through title bar; the
  // window's own background stays clear so the page decides what shows.
  w.transparent = true;
  w.title_bar = core::shell::TitleBarStyle::overlay;
  w.hidden_title = true;
  // Image files dropped on the board are typed into a terminal card: the
  // page hears them as window:file-drop.
  w.drag_drop = true;
  return w;
}

// The page may query the shell (metadata, events, paths, images, menus,
// tray, window and web-view state, the maximize and developer-tools
// toggles) and drive the self-update. It moves nothing itself: window
// changes are refused.
core::shell::PermissionConfig permissions() {
  return {{{"main-capability", {std::string(kMainWindow)}, {"core:default", "updater:default"}}}, {}};
}

}  // namespace

core::shell::AppConfig app_context(std::vector<core::shell::Asset> assets) {
  core::shell::AppConfig config;
  config.identity = {"Tessaly", std::string(kVersion), "com.tindleworks.tessaly", "tessaly",
                     "Belmorix — infinite canvas for AI agents", {}};
  config.windows = {main_window()};
  config.permissions = permissions();
  // No feed is contacted until one is set: nothing here starts a check.
  config.updater = core::shell::UpdaterConfig{{}, std::string(kUpdatePublicKey)};
  config.assets = std::move(assets);
  return config;
}

}  // namespace tessaly
