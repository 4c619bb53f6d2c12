#pragma once
// Thinkrel's whole command table: the settings commands here, the knowledge
// and hub commands of knowledge_commands.hpp.

#include <vector>

#include "core/base/error.hpp"
#include "core/shell/command_table.hpp"
#include "core/shell/commands.hpp"
#include "knowledge/app.hpp"

namespace thinkrel {

// save_config, rotate_credentials, restart_server (commands_settings.cpp).
std::vector<core::shell::CommandEntry> settings_commands(const App& app);

// Every group; `app` must outlive the registry.
core::Status register_commands(core::shell::CommandRegistry& registry, const App& app);

}  // namespace thinkrel
