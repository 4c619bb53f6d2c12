#pragma once
// Neurovel's whole command table, 40 commands, one group per concern; each
// group lives in files of its own. Arguments are the page's camel-case keys,
// decoded by the shell before a body runs. `app` must outlive the registry.

#include <vector>

#include "core/base/error.hpp"
#include "core/shell/command_table.hpp"
#include "core/shell/commands.hpp"
#include "memory/app.hpp"

namespace neurovel {

// The getters that answer at once: get_config, get_server_info,
// get_client_config_path, get_hf_endpoint, get_default_backup_path,
// get_pellmoor_config, get_hub_config_path, get_graphwick_config
// (commands_local.cpp).
std::vector<core::shell::CommandEntry> local_commands(const App& app);

// The memory server's requests: get_health, get_memories, delete_memory,
// get_stats, get_projects, get_project_facts, get_embedding_status,
// download_embedding_model, get_pipeline_status, get_specs, get_spec,
// create_spec, update_spec_status_cmd, add_task, complete_task_cmd
// (commands_requests.cpp).
std::vector<core::shell::CommandEntry> request_commands(const App& app);

// open_memory_browser (commands_window.cpp): a task that hands its work to
// the main thread and answers from there, holding no worker while it waits.
core::Status add_window_commands(core::shell::CommandRegistry& registry, const App& app);

// export_database, import_database.
std::vector<core::shell::CommandEntry> postgres_commands(const App& app);

// save_config, restart_server, rotate_credentials, save_hf_endpoint,
// apply_claude_settings, write_claude_md, save_pellmoor_config,
// clear_pellmoor_config, check_pellmoor_health, save_graphwick_config,
// clear_graphwick_config, check_graphwick_health.
std::vector<core::shell::CommandEntry> service_commands(const App& app);

// Every group, and the shell's page storage (page_storage_get,
// page_storage_set) in the app's configuration folder.
core::Status register_commands(core::shell::CommandRegistry& registry, const App& app);

}  // namespace neurovel
