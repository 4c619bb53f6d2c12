#pragma once
// The interface's commands on the hub's TLS identity and on the host that
// the client configuration files advertise. They change files only: the
// running servers keep what they loaded until the next start.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/token_preview.hpp"
#include "core/shell/commands.hpp"
#include "hub/app/hub_state.hpp"

namespace pellmoor::commands {

// The first 8 characters of `token` and 24 bullets; 8 bullets alone for a
// shorter token.
using core::token_preview;

// Where clients are told to reach the hub: the settings' advertised host,
// else client_config.json's `host`, else "127.0.0.1".
std::string resolve_advertised_host(const std::filesystem::path& data_dir);

// A host name (letters, digits, hyphens, dots) or an IP address: what may be
// advertised, since the value ends up in shell start-up files and in the
// configuration of other programs.
bool acceptable_host(std::string_view host);

// HubInfo: {bearer_token_preview, data_dir, ports, advertised_host}.
core::shell::CommandResult get_hub_info(const HubState& state);
core::shell::CommandResult rotate_tls_cert(const HubState& state);
core::shell::CommandResult rotate_credentials(const HubState& state);
core::shell::CommandResult update_advertised_host(const HubState& state, const std::string& host);

}  // namespace pellmoor::commands
