#pragma once
// Thinkrel's whole command table, 23 commands: the four local ones and the
// settings commands here, the knowledge and hub commands of
// knowledge_commands.hpp. The local ones answer on the main thread; every
// other runs as a task, so the restarting ones never hold the main thread.

#include <vector>

#include "core/base/error.hpp"
#include "core/shell/command_table.hpp"
#include "core/shell/commands.hpp"
#include "knowledge/app.hpp"

namespace thinkrel {

// get_config, get_server_info, get_client_config_path, get_pellmoor_config
// (commands_local.cpp).
std::vector<core::shell::CommandEntry> local_commands(const sidecar_kit::Profile& profile);

// save_config, rotate_credentials, restart_server (commands_settings.cpp).
std::vector<core::shell::CommandEntry> settings_commands(const App& app);

// Every group; `app` must outlive the registry.
core::Status register_commands(core::shell::CommandRegistry& registry, const App& app);

}  // namespace thinkrel
