#pragma once
// The fixed application context the vault is built with: identity, its one
// window, what its page may call of the shell, and the self-update settings.

#include <string_view>
#include <vector>

#include "core/shell/app_config.hpp"

namespace lockmere::app {

inline constexpr std::string_view kMainWindow = "main";

// `assets` are the embedded interface files.
core::shell::AppConfig app_context(std::vector<core::shell::Asset> assets);

}  // namespace lockmere::app
