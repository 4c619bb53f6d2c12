#pragma once
// The hub's server side: the start-up sequence of the events API, the OTLP
// intake and the audit channel.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/net/runtime.hpp"
#include "hub/server/app_state.hpp"
#include "hub/server/tls.hpp"

namespace pellmoor::server {

struct ServerPorts {
  std::string address = "0.0.0.0";
  std::uint16_t api = 4001;
  std::uint16_t otlp = 4318;
  std::uint16_t audit = 4002;
};

// Publishes the client configuration files, opens the stores and starts the
// three listeners and the retention purge on `runtime`. Every failure is logged, none is returned; the
// result holds the ports bound, 0 for a server that did not start. Calls to
// workers, the VM manager and Gitea end within `outgoing_timeout`.
ServerPorts start(core::net::Runtime& runtime, const std::filesystem::path& data_dir, const TlsConfig& tls,
                  const ServerPorts& ports = {}, std::chrono::milliseconds outgoing_timeout = kOutgoingTimeout);

}  // namespace pellmoor::server
