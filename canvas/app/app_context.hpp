#pragma once
// The fixed application context the shell is built with: identity, the one
// window, what its page may call of the shell, and the self-update settings.

#include <string_view>
#include <vector>

#include "core/shell/app_config.hpp"

namespace tessaly {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kVersion = "1.0.12";

// `assets` are the embedded interface files.
core::shell::AppConfig app_context(std::vector<core::shell::Asset> assets);

}  // namespace tessaly
