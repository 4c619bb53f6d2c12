#include "memory/windows.hpp"

#include <string>

namespace neurovel {
namespace {

// Created hidden: the tray and a second launch show it.
core::shell::WindowConfig main_window() {
  core::shell::WindowConfig w;
  w.label = kMainWindow;
  w.title = "Neurovel";
  w.size = {480, 600};
  w.resizable = false;
  w.visible = false;
  return w;
}

// Both windows load the same page, which draws the browser in the window of
// that label; they query the shell and nothing more.
core::shell::PermissionConfig permissions() {
  return {{{"main-capability", {std::string(kMainWindow), std::string(kBrowserWindow)}, {"core:default"}}}, {}};
}

}  // namespace

core::shell::WindowConfig browser_window() {
  core::shell::WindowConfig w;
  w.label = kBrowserWindow;
  w.title = "Memory Browser — Neurovel";
  w.size = {1100, 720};
  w.min_size = core::shell::Size{720, 480};
  return w;
}

core::shell::AppConfig app_context(std::vector<core::shell::Asset> assets) {
  core::shell::AppConfig config;
  config.identity = {"Neurovel", "1.0.10", "com.tindleworks.neurovel", "neurovel", "", {}};
  config.windows = {main_window()};
  config.permissions = permissions();
  config.assets = std::move(assets);
  return config;
}

}  // namespace neurovel
