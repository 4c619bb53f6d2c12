/*
 * Turns the hub's client configuration into a HubConfig with defaults for what the hub left out.
 * Loading from the per-user data directory and parsing a text end in the same merge, so both treat
 * a missing member alike. A missing token or certificate is no error here and stays empty, which
 * callers must check.
 */
#include "vault/hub_link/hub_config.hpp"

#include "core/base/paths.hpp"
#include "core/hub/client_config.hpp"

namespace lockmere::hub {

std::filesystem::path hub_config_path() {
  return core::paths::app_support_dir().value_or(".") / core::hub::kClientConfigFile;
}

std::filesystem::path hub_cert_copy_path() {
  const std::filesystem::path relative = std::filesystem::path("com.tindleworks.lockmere") / "tls" / "pellmoor.crt";
  auto support = core::paths::app_support_dir();
  return support ? *support / relative : relative;
}

namespace {

// The hub's members over the defaults.
HubConfig with_defaults(const core::hub::ClientConfig& read) {
  // With only a host and api_port 5000 present, the result has that host, port 5000, otlp_port
  // 4318 and an empty token and certificate.
  HubConfig config;
  if (read.host) config.host = *read.host;
  if (read.token) config.token = *read.token;
  if (read.cert_pem) config.cert_pem = *read.cert_pem;
  config.api_port = read.api_port.value_or(config.api_port);
  config.otlp_port = read.otlp_port.value_or(config.otlp_port);
  return config;
}

}  // namespace

core::Result<HubConfig> HubConfig::parse(std::string_view text) {
  auto read = core::hub::parse_client_config(text);
  if (!read) return std::unexpected(std::move(read.error()));
  return with_defaults(*read);
}

core::Result<HubConfig> HubConfig::load() {
  auto read = core::hub::read_client_config(hub_config_path());
  if (!read) return std::unexpected(std::move(read.error()));
  return with_defaults(*read);
}

}  // namespace lockmere::hub
