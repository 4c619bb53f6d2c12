#pragma once
// Whether each agent tool is installed and pointed at the hub, probed afresh
// on every call (the interface asks every 10 s): `which` for the programs,
// `pgrep` for a running Claude Code, and the files the configure commands
// write. Nothing here fails; whatever cannot be probed reads as not set up.

#include <string>
#include <vector>

#include "core/shell/commands.hpp"

namespace pellmoor::connections {

struct ConnectionInfo {
  std::string tool;
  std::string status;  // not_detected, not_configured, configured or coming_soon
  std::string detail;
};

// Claude Code, Gemini CLI, Codex CLI, Goose and Cursor, in this order.
std::vector<ConnectionInfo> connection_statuses();

// The same as a JSON list of {tool, status, detail}.
core::shell::CommandResult get_connection_statuses();

}  // namespace pellmoor::connections
