#pragma once
// Where the hub is and how to trust it. The hub writes this record for its
// clients; the canvas keeps its own copy of a connection entered by hand.
// Both are read by the suite's hub client, strictly (core::hub's complete
// reading): a record with a missing, repeated or mistyped member, or a port
// outside 0-65535, is not a connection at all.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace tessaly::hub {

struct HubPorts {
  std::uint16_t api = 0;
};

struct HubConfig {
  std::string host;
  HubPorts ports;
  std::string token;
  std::string cert_pem;
};

// Errors: core::hub::parse_client_config()'s, read complete.
core::Result<HubConfig> parse_hub_config(std::string_view text);

// The hub's pellmoor/tls/client_config.json in the per-user data directory
// when it reads as a HubConfig, else `data_dir`/hub_config.json when that
// does; nothing otherwise. Problems are dropped, never reported.
std::optional<HubConfig> load_hub_config(const std::filesystem::path& data_dir);

// `data_dir`/hub_config.json: pretty, keys sorted, 0600 from its first byte
// (it holds the hub's token) and replaced atomically.
core::Status save_hub_config(const std::filesystem::path& data_dir, const HubConfig& config);

}  // namespace tessaly::hub
