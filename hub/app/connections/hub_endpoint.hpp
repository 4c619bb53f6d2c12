#pragma once
// Where the tools are told to send their telemetry, resolved afresh by every
// configure command so that a changed advertised host or a rotated token is
// picked up without a restart of the hub.

#include <string>

#include "hub/app/hub_state.hpp"

namespace pellmoor::connections {

struct HubEndpoint {
  std::string host;
  std::string token;
  std::string cert_path;  // with forward slashes, as the tools' settings take it
};

HubEndpoint hub_endpoint(const HubState& state);

}  // namespace pellmoor::connections
