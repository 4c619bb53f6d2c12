#pragma once
// What the hub's commands are given: fixed at start-up and never changed, so
// credentials rewritten by a command take effect only at the next start.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/os/login_env/login_environment.hpp"

namespace pellmoor {

struct HubState {
  std::filesystem::path data_dir;
  std::string api_token;    // bearer token of the events API
  std::string audit_token;  // bearer token of the audit channel
  // The certificate the running servers present: the only one the hub's own
  // clients of its events API trust.
  std::string cert_pem;
  std::string api_base = "https://localhost:4001";
  // The events API's answer time; creating a task is given twice as long.
  std::chrono::milliseconds api_timeout{5000};
  // Where variables for programs started outside a shell are set; none
  // leaves the login session alone.
  std::shared_ptr<core::os::LoginEnvironment> login_env;
};

}  // namespace pellmoor
