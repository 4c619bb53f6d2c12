#include "vault/hub_link/hub_config.hpp"

#include "core/base/files.hpp"
#include "core/base/json_reader.hpp"
#include "core/base/paths.hpp"

namespace lockmere::hub {
namespace {

using core::json::Json;

void take_text(const Json& object, const char* key, std::string& into) {
  if (auto it = object.find(key); it != object.end() && it->is_string()) into = it->get<std::string>();
}

// Any non-negative integer, cut to its low 16 bits as the hub's readers do.
void take_port(const Json& ports, const char* key, std::uint16_t& into) {
  auto it = ports.find(key);
  if (it == ports.end()) return;
  if (it->is_number_unsigned()) into = static_cast<std::uint16_t>(it->get<std::uint64_t>());
  else if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    into = static_cast<std::uint16_t>(it->get<std::int64_t>());
}

}  // namespace

std::filesystem::path hub_config_path() {
  return core::paths::app_support_dir().value_or(".") / "pellmoor" / "tls" / "client_config.json";
}

std::filesystem::path hub_cert_copy_path() {
  const std::filesystem::path relative = std::filesystem::path("com.tindleworks.lockmere") / "tls" / "pellmoor.crt";
  auto support = core::paths::app_support_dir();
  return support ? *support / relative : relative;
}

core::Result<HubConfig> HubConfig::parse(std::string_view text) {
  auto node = core::json::parse_strict(text);
  if (!node) return std::unexpected(std::move(node.error()));
  const Json doc = core::json::to_json(*node);
  HubConfig config;
  if (!doc.is_object()) return config;
  take_text(doc, "host", config.host);
  take_text(doc, "token", config.token);
  take_text(doc, "cert_pem", config.cert_pem);
  if (auto ports = doc.find("ports"); ports != doc.end() && ports->is_object()) {
    take_port(*ports, "api", config.api_port);
    take_port(*ports, "otlp", config.otlp_port);
  }
  return config;
}

core::Result<HubConfig> HubConfig::load() {
  const auto path = hub_config_path();
  auto text = core::files::read_file(path);
  if (!text) return core::fail("Pellmoor config not found at " + path.string() + ": " + text.error().root_message());
  return parse(*text);
}

}  // namespace lockmere::hub
