#pragma once
// Neurovel's windows and its identity as the shell starts it: the main
// window (created hidden) and the memory browser, opened on request.

#include <vector>

#include "core/shell/app_config.hpp"

namespace neurovel {

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kBrowserWindow = "memories-browser";

// "Memory Browser — Neurovel", index.html, 1100 × 720, at least 720 × 480.
core::shell::WindowConfig browser_window();

// `assets` are the embedded page's files (none until the app has a page).
core::shell::AppConfig app_context(std::vector<core::shell::Asset> assets = {});

}  // namespace neurovel
