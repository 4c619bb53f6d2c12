#pragma once
// Thinkrel's commands that reach its knowledge server or the hub. Each runs
// as a task of its own and answers the peer's JSON unchanged, or an error
// text; arguments are the page's camel-case keys, checked by the shell before
// anything is sent. `profile` must outlive the registry they go into.

#include <vector>

#include "core/shell/command_table.hpp"
#include "sidecar-kit/hub_link.hpp"
#include "sidecar-kit/profile.hpp"

namespace thinkrel {

// list_documents, get_document, delete_document, upload_files
// (commands_documents.cpp).
std::vector<core::shell::CommandEntry> document_commands(const sidecar_kit::Profile& profile);

// import_git, scan_inbox, search_knowledge, get_tags, get_stats,
// get_projects, get_health (commands_library.cpp).
std::vector<core::shell::CommandEntry> library_commands(const sidecar_kit::Profile& profile);

// check_pellmoor_health, get_hub_recent_events, save_pellmoor_config,
// clear_pellmoor_config, reimport_pellmoor_config (commands_hub.cpp); the
// last three end with `restart`, the sidecar's restart.
std::vector<core::shell::CommandEntry> hub_commands(const sidecar_kit::Profile& profile,
                                                    sidecar_kit::hub_link::Restart restart);

}  // namespace thinkrel
