#pragma once
// The companion server's entry in Claude Code's ~/.claude.json: a stdio MCP
// server run as /usr/bin/python3 <tls dir>/mcp_proxy.py, the bridge that
// forwards each JSON-RPC line to the server's HTTPS endpoint and writes its
// replies back. The file is Claude Code's: only this entry (and copies of it
// under project settings) changes, the rest is kept.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "sidecar-kit/profile.hpp"

namespace sidecar_kit::mcp_config {

// <tls dir>/mcp_proxy.py.
std::filesystem::path proxy_path(const Profile& profile);

// The bridge's whole text for the profile (name, fallback port, retry pause,
// what a body without event lines gives).
std::string proxy_script(const Profile& profile);

// Writes the bridge (0755, every call), then puts the entry in place in
// ~/.claude.json unless its first argument already is the bridge's path,
// and removes the entry from every project's own servers. The file is
// rewritten atomically with its mode, keys sorted, two-space pretty, only
// when something changed, and never when it does not parse. Writing the
// entry prints "Registered <Name> MCP server (stdio proxy at <path>)"
// through `print_line` (empty: standard output). Errors: "no home dir", the
// bridge's write, "<file>: <parser's message>", "<file>: not a JSON object",
// "<file>: mcpServers is not an object", or the rewrite's.
core::Status ensure_registered(const Profile& profile,
                               const std::function<void(std::string_view)>& print_line = {});

}  // namespace sidecar_kit::mcp_config
