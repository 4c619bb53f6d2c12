#pragma once
// Neurovel's windows and its identity as the shell starts it: the main
// window (created hidden), the memory browser (opened on request), what the
// main window's page may call of the shell, and the self-update settings.

#include <vector>

#include "core/shell/app_config.hpp"
#include "sidecar-kit/profile.hpp"

namespace neurovel {

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kBrowserWindow = "memories-browser";

// "Memory Browser — Neurovel", index.html, 1100 × 720, at least 720 × 480.
core::shell::WindowConfig browser_window();

// The shell's open is scoped to the profile's client_config.json.
// `assets` are the embedded page's files (none in tests that need no page).
core::shell::AppConfig app_context(const sidecar_kit::Profile& profile, std::vector<core::shell::Asset> assets = {});

}  // namespace neurovel
