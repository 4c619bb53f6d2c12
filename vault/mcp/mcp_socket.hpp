#pragma once
// mcp.sock: the agents' road to the AI-accessible secrets. Every parsed
// request waits for the manager's lock and holds it until its reply is built.

#include <filesystem>
#include <memory>

#include "vault/mcp/unix_server.hpp"
#include "vault/vault/shared_vault.hpp"

namespace lockmere::mcp {

// Serves until the returned server is dropped. A failed bind is logged
// ("Failed to bind MCP socket: <error>") and returned.
core::Result<UnixServer> start_mcp_socket_server(core::net::Runtime& runtime, const std::filesystem::path& path,
                                                 std::shared_ptr<SharedVault> vault, ReadLimits limits = {});

}  // namespace lockmere::mcp
