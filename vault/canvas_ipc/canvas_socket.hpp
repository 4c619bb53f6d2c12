#pragma once
// canvas.sock: the canvas acts for the user, so it sees every secret and can
// lock and unlock the vault.

#include <filesystem>
#include <memory>

#include "vault/mcp/mcp_socket.hpp"
#include "vault/vault/shared_vault.hpp"

namespace lockmere::canvas_ipc {

// Serves until the returned server is dropped. A failed bind is logged
// ("canvas_ipc: failed to bind \"<path>\": <error>") and returned.
core::Result<core::net::LocalServer> start_canvas_socket(core::net::Runtime& runtime,
                                                         const std::filesystem::path& path,
                                                         std::shared_ptr<SharedVault> vault,
                                                         mcp::ReadLimits limits = {});

}  // namespace lockmere::canvas_ipc
