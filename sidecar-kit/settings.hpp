#pragma once
// The settings commands: a new port or directory, a new identity. Both end by
// restarting the server, which reads port, certificate, key and token only
// when it starts, after registering the bridge again, whose entry and
// client_config.json must match the new values. A step that fails ends the
// command with its text; what earlier steps wrote stays written.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/base/error.hpp"
#include "sidecar-kit/profile.hpp"
#include "sidecar-kit/sidecar.hpp"
#include "sidecar-kit/tls.hpp"

namespace sidecar_kit::settings {

struct Context {
  const Profile* profile = nullptr;
  sidecar::Sidecar* sidecar = nullptr;
  // The bridge's registration with Claude Code; empty: mcp_config::ensure_registered.
  std::function<core::Status()> register_bridge;
  tls::Environment tls_env;  // the LAN address lookup and the lines of a generation
};

// `port` stored in config.json when given (Thinkrel: then client_config.json
// rewritten, failures ignored, and the bridge registered), the directory
// setting stored when given and not empty, then the restart. A port that
// check_port() refuses is refused before anything is written.
// Port 0 is refused with the command's argument text.
core::Status check_port(std::optional<std::uint16_t> port);

core::Status save_config(const Context& context, std::optional<std::uint16_t> port, std::optional<std::string> dir);

// "[tls] rotating credentials…", a new identity, the registration, the restart.
core::Status rotate_credentials(const Context& context);

}  // namespace sidecar_kit::settings
