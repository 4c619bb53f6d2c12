#pragma once
// What Neurovel's commands and start-up reach: its profile, the supervisor
// of its memory server, and the running application (for its windows).

#include <functional>

#include "sidecar-kit/profile.hpp"
#include "sidecar-kit/sidecar.hpp"

namespace core::shell {
class Application;
}

namespace neurovel {

struct App {
  const sidecar_kit::Profile& profile;
  // The memory server's supervisor.
  sidecar_kit::sidecar::Sidecar& sidecar;
  // The running application, null before its setup and in tests without a
  // shell; its windows are reached on the main thread only.
  std::function<core::shell::Application*()> shell = [] { return nullptr; };
};

}  // namespace neurovel
