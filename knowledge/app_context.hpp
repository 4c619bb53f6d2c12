#pragma once
// Thinkrel as the shell starts it: its identity and its one window, created
// hidden (the tray shows it).

#include "core/shell/app_config.hpp"

namespace thinkrel {

inline constexpr const char* kMainWindow = "main";

core::shell::AppConfig app_context();

}  // namespace thinkrel
