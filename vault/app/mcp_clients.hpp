#pragma once
// The vault's entry in the MCP client applications' configuration files
// (Claude Code, Claude Desktop, Cursor, Windsurf): which clients are there,
// writing the entry, taking it out again, and the snippet to paste by hand.
// The files are the clients' own, often large (~/.claude.json holds a whole
// Claude Code state): they are rewritten whole and atomically with their mode,
// never when they do not parse, and not at all by a remove that finds nothing
// to take out. None of this needs the vault to be open or unlocked.

#include <string>

#include "core/shell/commands.hpp"

namespace lockmere::app {

using core::shell::CommandResult;

// The four clients in their fixed order: id, name, icon, config_path,
// app_installed, configured.
CommandResult detect_mcp_clients();
// Sets mcpServers.lockmere in the client's file (created with its folders).
CommandResult configure_mcp_client(const std::string& client_id);
// Takes mcpServers.lockmere out; a file without it is left as it is.
CommandResult remove_mcp_client(const std::string& client_id);
// {"mcpServers": {"lockmere": <Claude Code's entry>}} as pretty text.
CommandResult get_mcp_snippet();

}  // namespace lockmere::app
