/*
 * Binds the sidecar kit's config.json functions to the Neurovel profile and keeps no settings of
 * its own between calls.
 */
#include "memory/config.hpp"

#include "sidecar-kit/config.hpp"

namespace neurovel::config {

namespace kit = sidecar_kit::config;

std::string get_database_password() {
  const auto file = kit::load_config_file(profile());
  // A file that is no object, a missing key, another type and an empty string all fall through to
  // the default.
  if (file.is_object()) {
    auto it = file.find("database_password");
    if (it != file.end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
  }
  return kDefaultDatabasePassword;
}

std::string get_data_dir() { return kit::get_data_dir(profile()); }
std::optional<std::string> get_hf_endpoint() { return kit::get_hf_endpoint(profile()); }
std::optional<std::string> get_graphwick_host() { return kit::get_graphwick_host(profile()); }
std::optional<std::string> get_graphwick_cert_path() { return kit::get_graphwick_cert_path(profile()); }
std::optional<std::string> get_graphwick_token() { return kit::get_graphwick_token(profile()); }

// Keys that `change` leaves alone are written back as loaded, and a failed write is returned to
// the caller.
core::Status update(const std::function<void(core::json::Json&)>& change) {
  auto value = kit::load_config_file(profile());
  if (!value.is_object()) value = core::json::Json::object();
  change(value);
  return kit::write_config(profile(), value);
}

}  // namespace neurovel::config
