#pragma once
// The five commands of mcp.sock, on the locked manager.

#include <optional>
#include <string_view>
#include <vector>

#include "vault/mcp/protocol.hpp"
#include "vault/mcp/request.hpp"
#include "vault/vault/manager.hpp"

namespace lockmere::mcp {

Reply handle_request(const McpRequest& request, VaultManager& vault);

// The project whose path is the longest text prefix of `cwd`; of equal
// lengths the last in the given (name) order.
std::optional<Project> project_for_cwd(const std::vector<Project>& projects, std::string_view cwd);

}  // namespace lockmere::mcp
