/*
 * Gathers the advertised host, API token and certificate path from the hub's state, turning
 * backslashes in the path into forward slashes.
 */
#include "hub/app/connections/hub_endpoint.hpp"

#include <algorithm>

#include "hub/app/connections/tool_files.hpp"
#include "hub/app/identity_commands.hpp"

namespace pellmoor::connections {

HubEndpoint hub_endpoint(const HubState& state) {
  std::string cert = cert_path(state.data_dir);
  std::ranges::replace(cert, '\\', '/');
  return {commands::resolve_advertised_host(state.data_dir), state.api_token, std::move(cert)};
}

}  // namespace pellmoor::connections
