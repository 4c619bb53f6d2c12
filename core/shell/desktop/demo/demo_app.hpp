#pragma once
// The demo application's data and commands.

#include <vector>

#include "core/shell/app_config.hpp"
#include "core/shell/commands.hpp"
#include "core/shell/events.hpp"

namespace shell_demo {

core::shell::AppConfig config(std::vector<core::shell::Asset> assets);

// `echo` {text} answers the text; `tick` {} counts, tells every window
// ("tick" {"n": k}) and answers k.
core::shell::CommandRegistry commands();

}  // namespace shell_demo
