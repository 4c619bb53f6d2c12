#pragma once
// What the hub's commands are given: fixed at start-up and never changed, so
// credentials rewritten by a command take effect only at the next start.

#include <filesystem>
#include <string>

namespace pellmoor {

struct HubState {
  std::filesystem::path data_dir;
  std::string api_token;    // bearer token of the events API
  std::string audit_token;  // bearer token of the audit channel
};

}  // namespace pellmoor
