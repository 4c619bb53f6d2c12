#pragma once
// Where lockmere-mcp is, and the launcher that Claude Code starts with
// /usr/bin/python3: it replaces itself with lockmere-mcp, or answers one
// JSON-RPC error line when the program is missing, so the agent is told why
// rather than seeing a server that died silently.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lockmere::app {

// lockmere-mcp beside `exe` (the running program); the install prefix's
// bin/lockmere-mcp when the running program's path is unknown. No test is
// made whether a file is there: the launcher reports a missing one.
std::string mcp_binary_path_beside(const std::optional<std::filesystem::path>& exe);
// The same for this process (/proc/self/exe).
std::string mcp_binary_path();

// `text` as a double-quoted Python string literal that reads back as `text`:
// no path can end the literal early or become code.
std::string python_string_literal(std::string_view text);

// The launcher's whole text for the program at `binary`.
std::string mcp_proxy_script(std::string_view binary);

// (Re)writes <data dir>/com.tindleworks.lockmere/mcp_proxy.py, mode 0755,
// for the current lockmere-mcp path; answers its path, or "No config dir"
// or the operating system's text.
std::expected<std::string, std::string> write_mcp_proxy();

}  // namespace lockmere::app
