#pragma once
// lockmere-mcp's side of mcp.sock: where the socket is, and one request and
// one reply per connection.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/json.hpp"
#include "core/base/json_reader.hpp"
#include "core/net/local_client.hpp"

namespace lockmere_mcp {

// The reply's data as read (a null node when it has none), or the text to
// show the agent.
using Outcome = std::expected<core::json::Node, std::string>;

inline constexpr std::string_view kNotRunning = "Lockmere app is not running. Please open Lockmere first.";

// How long one exchange may take, from connect to the reply's last byte. The
// vault answers from memory in milliseconds, but a request waits for the
// vault's lock, which an unlock holds through its key derivation; 30 s leaves
// room for that on a loaded machine and still frees the agent's call well
// before MCP clients give up on a request themselves (a minute by default).
inline constexpr std::chrono::milliseconds kReplyTimeLimit{30'000};

// <vault_path of $HOME/.lockmere-prefs.json>/mcp.sock, else $HOME/.lockmere/mcp.sock;
// HOME unset counts as /tmp. Worked out afresh on every call.
std::string socket_path();

// {"cmd": cmd, "name"?: name, "field"?: field} on socket_path().
Outcome call_vault(std::chrono::milliseconds limit, std::string_view cmd,
                   std::optional<std::string_view> name = std::nullopt,
                   std::optional<std::string_view> field = std::nullopt);

// While one lives, the vault requests made on its thread look at `watch`
// as they wait for the vault's reply (see core::net::LocalWatch).
class WatchWhileWaiting {
 public:
  explicit WatchWhileWaiting(core::net::LocalWatch& watch);
  ~WatchWhileWaiting();
  WatchWhileWaiting(const WatchWhileWaiting&) = delete;
  WatchWhileWaiting& operator=(const WatchWhileWaiting&) = delete;

 private:
  core::net::LocalWatch* outer_;
};

// A request the caller built whole, on `path`. A vault that has not answered
// within `limit` (connect, send and reply together) is left with
// "Lockmere did not answer within <limit>".
Outcome send_raw_request(const std::string& path, const core::json::Json& request,
                         std::chrono::milliseconds limit = kReplyTimeLimit);

}  // namespace lockmere_mcp
