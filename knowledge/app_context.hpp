#pragma once
// Thinkrel as the shell starts it: its identity, its one window (created
// hidden: the tray shows it), what its page may call of the shell, and the
// self-update settings.

#include <vector>

#include "core/shell/app_config.hpp"

namespace thinkrel {

inline constexpr const char* kMainWindow = "main";

// `assets` are the embedded page's files (none in tests that need no page).
core::shell::AppConfig app_context(std::vector<core::shell::Asset> assets = {});

}  // namespace thinkrel
