#pragma once
// The canvas's dictation endpoint: HTTPS on port 4000 of every interface,
// through which a dictation client hands over text for the focused card.
// Started once by the setup hook; serves until the process ends.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "canvas/dictate/identity.hpp"
#include "canvas/dictate/routes.hpp"
#include "core/net/listener.hpp"
#include "core/net/runtime.hpp"

namespace tessaly::dictate {

struct EndpointOptions {
  std::string address = "0.0.0.0";
  std::uint16_t port = kDictatePort;  // 0 in tests: any free port
  core::tls::AddressLookup lan = core::tls::local_ip;
};

// Does the identity's file and key work on the calling thread, writes
// client_config.json, then serves on `runtime`. Never fails its caller:
// "[tessaly] TLS init failed: <error>" or "[tessaly] TLS server config
// failed: <error>" on standard error end the start with nothing served;
// "[tessaly] Dictate server on https://0.0.0.0:4000" comes before the bind,
// "[tessaly] dictate server error: <error>" after a bind that failed. The
// listener when one serves.
std::optional<core::net::Listener> start(core::net::Runtime& runtime, const std::filesystem::path& data_dir,
                                         std::shared_ptr<core::shell::EventEmitter> events,
                                         std::shared_ptr<const hub::HubState> hub, const EndpointOptions& options = {});

}  // namespace tessaly::dictate
