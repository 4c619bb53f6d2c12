#pragma once
// The fixed application context the shell is built with: identity, the one
// window, what its page may call of the shell, and the self-update settings.

#include <string_view>
#include <vector>

#include "core/shell/app_config.hpp"

namespace pellmoor {

inline constexpr std::string_view kMainWindow = "main";

// `assets` are the embedded interface files (none until the interface is built in).
core::shell::AppConfig app_context(std::vector<core::shell::Asset> assets);

}  // namespace pellmoor
