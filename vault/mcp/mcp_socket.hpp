#pragma once
// mcp.sock: the agents' road to the AI-accessible secrets. Every parsed
// request waits for the manager's lock and holds it until its reply is built.

#include <filesystem>
#include <memory>

#include "core/net/local_server.hpp"
#include "vault/vault/shared_vault.hpp"

namespace lockmere::mcp {

// What one request may take of a vault socket.
using ReadLimits = core::net::LocalLimits;

// A peer of another user is told this, on either vault socket.
std::string foreign_peer_reply();

// Serves until the returned server is dropped. A failed bind is logged
// ("Failed to bind MCP socket: <error>") and returned.
core::Result<core::net::LocalServer> start_mcp_socket_server(core::net::Runtime& runtime,
                                                             const std::filesystem::path& path,
                                                             std::shared_ptr<SharedVault> vault, ReadLimits limits = {});

}  // namespace lockmere::mcp
