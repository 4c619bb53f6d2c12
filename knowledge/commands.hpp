#pragma once
// Thinkrel's commands that reach its knowledge server or the hub. Each runs
// as a task of its own and answers the peer's JSON unchanged, or an error
// text; arguments are the page's camel-case keys, checked by the shell before
// anything is sent. `profile` must outlive the registry.

#include "core/base/error.hpp"
#include "core/shell/commands.hpp"
#include "sidecar-kit/hub_link.hpp"
#include "sidecar-kit/profile.hpp"

namespace thinkrel {

// list_documents, get_document, delete_document, upload_files.
core::Status register_document_commands(core::shell::CommandRegistry& registry, const sidecar_kit::Profile& profile);

// import_git, scan_inbox, search_knowledge, get_tags, get_stats,
// get_projects, get_health.
core::Status register_library_commands(core::shell::CommandRegistry& registry, const sidecar_kit::Profile& profile);

// check_pellmoor_health, get_hub_recent_events, save_pellmoor_config,
// clear_pellmoor_config, reimport_pellmoor_config; the last three end with
// `restart` (the sidecar's restart).
core::Status register_hub_commands(core::shell::CommandRegistry& registry, const sidecar_kit::Profile& profile,
                                   sidecar_kit::hub_link::Restart restart);

}  // namespace thinkrel
