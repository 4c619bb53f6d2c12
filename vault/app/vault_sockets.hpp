#pragma once
// mcp.sock and canvas.sock, kept in the vault directory the saved location
// names: lockmere-mcp follows that preference at once, so when the vault
// moves its sockets move with it.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "core/net/local_server.hpp"
#include "core/net/runtime.hpp"
#include "vault/mcp/mcp_socket.hpp"
#include "vault/vault/shared_vault.hpp"

namespace lockmere::app {

class VaultSockets {
 public:
  VaultSockets(core::net::Runtime& runtime, std::shared_ptr<SharedVault> vault, mcp::ReadLimits limits = {})
      : runtime_(runtime), vault_(std::move(vault)), limits_(limits) {}

  // Serves both sockets in `dir` in place of those served before, whose
  // files go. A socket that cannot bind is logged by its server and left out.
  void serve_in(const std::filesystem::path& dir);

 private:
  core::net::Runtime& runtime_;
  std::shared_ptr<SharedVault> vault_;
  mcp::ReadLimits limits_;
  std::mutex mutex_;
  std::optional<std::filesystem::path> dir_;
  std::optional<core::net::LocalServer> mcp_;
  std::optional<core::net::LocalServer> canvas_;
};

}  // namespace lockmere::app
