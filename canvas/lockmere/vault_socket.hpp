#pragma once
// The canvas's side of the vault's canvas.sock: one compact JSON request and
// one JSON reply per connection. The vault directory is looked up afresh for
// every request, so a vault that moves or starts after the canvas is found
// without a restart.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "core/base/json.hpp"
#include "core/base/json_reader.hpp"

namespace tessaly::lockmere {

// The vault answers from memory, but an unlock holds its lock through the
// key derivation; beyond this a vault that took the connection is taken for
// hung, so no command waits on it for long.
inline constexpr std::chrono::milliseconds kVaultTimeLimit{5000};

struct VaultSocket {
  // canvas.sock in the vault directory: `vault_path` of ~/.lockmere-prefs.json,
  // else ~/.lockmere (relative to the current directory without a home).
  std::function<std::filesystem::path()> path;
  // The whole exchange, from connecting to the reply's last byte.
  std::chrono::milliseconds time_limit = kVaultTimeLimit;
};

VaultSocket default_vault_socket();
std::filesystem::path canvas_socket_path();

// The reply as parsed, positions kept for the readers' messages. Errors:
// "Hoardwell not running: <system text>", "Write error: ...", "Read error:
// ...", "Parse error: <reader's text>", or that the vault did not answer in time.
std::expected<core::json::Node, std::string> send_request(const VaultSocket& socket, const core::json::Json& request);

}  // namespace tessaly::lockmere
