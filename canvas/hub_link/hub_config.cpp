/*
 * Loads and saves the hub connection as a HubConfig. Both ways of reading, from text and from a
 * file, ask core::hub for a complete reading and then pass through hub_config_of, which relies on
 * that completeness.
 */
#include "canvas/hub_link/hub_config.hpp"

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/hub/client_config.hpp"

namespace tessaly::hub {
namespace {

// A complete reading names all four members.
HubConfig hub_config_of(core::hub::ClientConfig read) {
  // Each member is dereferenced without a check, so only the result of a complete reading may come
  // here; a partial one would dereference an empty optional.
  return {std::move(*read.host), {*read.api_port}, std::move(*read.token), std::move(*read.cert_pem)};
}

std::optional<HubConfig> read_config(const std::filesystem::path& path) {
  auto config = core::hub::read_client_config(path, core::hub::Reading::complete);
  if (!config) return std::nullopt;
  return hub_config_of(std::move(*config));
}

}  // namespace

core::Result<HubConfig> parse_hub_config(std::string_view text) {
  auto config = core::hub::parse_client_config(text, core::hub::Reading::complete);
  if (!config) return std::unexpected(std::move(config.error()));
  return hub_config_of(std::move(*config));
}

std::optional<HubConfig> load_hub_config(const std::filesystem::path& data_dir) {
  // Falls through to the canvas's own copy in both cases: no path for the hub's file, or a file
  // there that does not read as complete.
  if (auto hub_file = core::hub::client_config_path())
    if (auto config = read_config(*hub_file)) return config;
  return read_config(data_dir / "hub_config.json");
}

core::Status save_hub_config(const std::filesystem::path& data_dir, const HubConfig& config) {
  // The port is nested, as in {"ports": {"api": 4000}}, so that load_hub_config can read the
  // record back.
  const core::json::Json doc = {{"host", config.host},
                                {"ports", {{"api", config.ports.api}}},
                                {"token", config.token},
                                {"cert_pem", config.cert_pem}};
  if (auto made = core::files::create_private_dir(data_dir); !made) return made;
  return core::files::write_secret_file(data_dir / "hub_config.json", core::json::pretty(doc));
}

}  // namespace tessaly::hub
