#include "hub/app/app_context.hpp"

#include <chrono>

namespace pellmoor {
namespace {

// Base64 of the minisign public-key file whose secret half signs the hub's
// update packages.
constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODg0MjdERjYzNDE0RjM5NApSV1NVOHhRMDluMUNpT2RtWEV3eXhKdndo"
    "L3hLMy9mdFYwSW9uMHJCZm41Mmp6dkdOTXdlVnR1Rgo=";

core::shell::WindowConfig main_window() {
  core::shell::WindowConfig w;
  w.label = kMainWindow;
  w.title = "Pellmoor";
  w.page = "index.html";
  w.size = {680, 580};
  w.resizable = false;
  // Created hidden: the tray and a second launch show it.
  w.visible = false;
  // The hub is reached through its tray, not the task bar.
  w.skip_taskbar = true;
  return w;
}

// The page in `main` may query the shell, show, hide and focus windows, and
// drive the self-update; the restart after an installed update is granted
// too, as the interface asks for it. Every other shell operation is refused.
core::shell::PermissionConfig permissions() {
  return {{{"main-capability",
            {std::string(kMainWindow)},
            {"core:default", "core:window:allow-show", "core:window:allow-hide", "core:window:allow-set-focus",
             "updater:default", "process:allow-restart"}}},
          {}};
}

}  // namespace

core::shell::AppConfig app_context(std::vector<core::shell::Asset> assets) {
  core::shell::AppConfig config;
  config.identity = {"Pellmoor", "1.0.13", "com.tindleworks.pellmoor", "pellmoor",
                     "Belmorix — OTLP relay and events hub (Pellmoor)", {}};
  config.windows = {main_window()};
  config.permissions = permissions();
  // No feed is contacted until the user sets one (the updater's endpoint setting).
  config.updater = core::shell::UpdaterConfig{{}, std::string(kUpdatePublicKey)};
  config.assets = std::move(assets);
  // An agent's hooks post one event after another, each answer awaited, and
  // a /stream client takes each frame: the I/O threads stay awake between
  // while the next request comes within 100 us (on a busy machine, where
  // waking a thread is quick, it mostly did), and sleep at once while they
  // come later (on a quiet one, waiting on the client's own wake-up).
  config.io_linger = std::chrono::microseconds(100);
  return config;
}

}  // namespace pellmoor
