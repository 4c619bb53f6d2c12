#pragma once
// lockmere-mcp's side of mcp.sock: where the socket is, and one request and
// one reply per connection.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/json.hpp"

namespace lockmere_mcp {

// The reply's data (null when it has none), or the text to show the agent.
using Outcome = std::expected<core::json::Json, std::string>;

inline constexpr std::string_view kNotRunning = "Lockmere app is not running. Please open Lockmere first.";

// <vault_path of $HOME/.lockmere-prefs.json>/mcp.sock, else $HOME/.lockmere/mcp.sock;
// HOME unset counts as /tmp. Worked out afresh on every call.
std::string socket_path();

// {"cmd": cmd, "name"?: name, "field"?: field} on socket_path().
Outcome call_vault(std::string_view cmd, std::optional<std::string> name = std::nullopt,
                   std::optional<std::string> field = std::nullopt);

// A request the caller built whole, on `path`.
Outcome send_raw_request(const std::string& path, const core::json::Json& request);

}  // namespace lockmere_mcp
