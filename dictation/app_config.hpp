#pragma once
// Murmelle as the shell starts it: its identity, its two windows (both
// created hidden: start-up and the tray show them), what their pages may
// call of the shell, and the embedded page, whose one document serves both.

#include <vector>

#include "core/shell/app_config.hpp"

namespace murmelle {

inline constexpr const char* kSettingsWindow = "settings";
inline constexpr const char* kOverlayWindow = "overlay";

// `assets` are the embedded page's files (none in tests that need no page).
core::shell::AppConfig app_config(std::vector<core::shell::Asset> assets = {});

}  // namespace murmelle
