#pragma once
// Where the hub is and how to trust it, from the client configuration file
// the hub writes for its clients. The vault's link and its metrics export
// both read it.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/error.hpp"

namespace lockmere::hub {

struct HubConfig {
  std::string host = "localhost";
  std::string token;
  std::string cert_pem;
  std::uint16_t api_port = 4001;
  std::uint16_t otlp_port = 4318;

  // Reads the hub's client_config.json. A member that is missing or of
  // another type keeps its default; errors: "Pellmoor config not found at
  // <path>: <system's text>", or the JSON reader's message.
  static core::Result<HubConfig> load();
  // The members of a configuration text, by the same rules.
  static core::Result<HubConfig> parse(std::string_view text);
};

// pellmoor/tls/client_config.json in the per-user data directory (the
// working directory when there is none).
std::filesystem::path hub_config_path();

// The vault's copy of the hub certificate:
// com.tindleworks.lockmere/tls/pellmoor.crt in the per-user data directory,
// relative when there is none.
std::filesystem::path hub_cert_copy_path();

}  // namespace lockmere::hub
