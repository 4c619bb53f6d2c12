#include "canvas/hub_link/hub_config.hpp"

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/hub/client_config.hpp"

namespace tessaly::hub {
namespace {

std::optional<HubConfig> read_config(const std::filesystem::path& path) {
  auto text = core::files::read_file(path);
  if (!text) return std::nullopt;
  auto config = parse_hub_config(*text);
  if (!config) return std::nullopt;
  return std::move(*config);
}

}  // namespace

const core::json::RecordSchema<HubPorts>& HubPorts::schema() {
  static const core::json::RecordSchema<HubPorts> s("HubPorts", {core::json::field("api", &HubPorts::api)});
  return s;
}

const core::json::RecordSchema<HubConfig>& HubConfig::schema() {
  using core::json::field;
  static const core::json::RecordSchema<HubConfig> s(
      "HubConfig", {field("host", &HubConfig::host), field("ports", &HubConfig::ports),
                    field("token", &HubConfig::token), field("cert_pem", &HubConfig::cert_pem)});
  return s;
}

core::Result<HubConfig> parse_hub_config(std::string_view text) {
  auto node = core::json::parse_strict(text);
  if (!node) return std::unexpected(std::move(node.error()));
  return core::json::read_as<HubConfig>(*node);
}

std::optional<HubConfig> load_hub_config(const std::filesystem::path& data_dir) {
  if (auto hub_file = core::hub::client_config_path())
    if (auto config = read_config(*hub_file)) return config;
  return read_config(data_dir / "hub_config.json");
}

core::Status save_hub_config(const std::filesystem::path& data_dir, const HubConfig& config) {
  const core::json::Json doc = {{"host", config.host},
                                {"ports", {{"api", config.ports.api}}},
                                {"token", config.token},
                                {"cert_pem", config.cert_pem}};
  if (auto made = core::files::create_private_dir(data_dir); !made) return made;
  return core::files::write_secret_file(data_dir / "hub_config.json", core::json::pretty(doc));
}

}  // namespace tessaly::hub
