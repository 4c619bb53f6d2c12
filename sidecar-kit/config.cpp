/*
 * Reads and writes the app's JSON settings, and works out from them the port, the working
 * directory and the hub link. The getters go through load_config_file(), which turns failures into
 * an empty object, so a bad file leads to the fallbacks and not to an error. Changes go the other
 * way: load the whole value, alter some keys, and pass it to write_config(). The profile supplies
 * the names and defaults, so the same code serves different apps. The last functions find the
 * hub's own link and keep its certificate as a file.
 */
#include "sidecar-kit/config.hpp"

#include <cstdlib>

#include "core/base/files.hpp"
#include "core/base/json_files.hpp"
#include "core/base/paths.hpp"
#include "core/base/utf8.hpp"
#include "core/hub/client_config.hpp"
#include "sidecar-kit/tls.hpp"

namespace sidecar_kit::config {
namespace {

// The application-support place, or the working directory without a home.
fs::path base_dir() { return core::paths::app_support_dir().value_or("."); }

// A member counts only as a non-empty string of an object.
std::optional<std::string> string_setting(const Profile& profile, std::string_view key) {
  // An empty string counts as unset, so a setting saved as "" lets the caller's fallback apply.
  auto value = core::json::string_member(load_config_file(profile), key);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// "+"? digits, at most 65535; nothing else.
std::optional<std::uint16_t> port_text(std::string_view text) {
  // One plus sign is dropped, so "+8080" gives 8080, while "+" alone leaves nothing and is
  // refused.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, not at the end: "70000" passes at 7000 and is refused at 70000.
    // The value so never exceeds 655359 before the test and cannot overflow 32 bits, however long
    // the text is. Leading zeros are accepted.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// A profile without such a variable gives an empty name, which skips the environment. Text that is
// not UTF-8 counts as unset too.
std::optional<std::string> variable(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || *value == '\0' || !core::valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// The directory setting: the key, then the profile's variable, then the default under the home directory.
std::string dir_setting(const Profile& profile) {
  if (auto set = string_setting(profile, profile.dir_setting_key)) return *set;
  if (auto from_env = variable(profile.dir_setting_variable)) return *from_env;
  const fs::path dir = core::paths::home_dir().value_or(".") / profile.dir_setting_default;
  return core::utf8_lossy(dir.native());
}

}  // namespace

fs::path config_file_path(const Profile& profile) { return base_dir() / profile.config_dir / "config.json"; }

Json load_config_file(const Profile& profile) {
  // Never blocks: a named pipe planted at the name would hold the start.
  auto text = core::files::read_regular_file(config_file_path(profile));
  // The read has two layers, an error and a missing value, and both are tested before the double
  // dereference below.
  if (!text || !*text) return Json::object();
  return core::json::try_parse(**text).value_or(Json::object());
}

core::Status write_config(const Profile& profile, const Json& value) {
  const fs::path path = config_file_path(profile);
  // The directory must exist before the write, which on a first start it may not. A failure reads
  // "create <directory>: <reason>".
  if (auto made = core::files::create_dirs(path.parent_path()); !made)
    return core::fail("create " + core::utf8_lossy(path.parent_path().native()) + ": " + made.error().root_message());
  // Written as a secret because the settings can hold the hub's token.
  return tls::write_secret(path, core::json::pretty(value));
}

std::uint16_t get_port(const Profile& profile) {
  const Json file = load_config_file(profile);
  if (file.is_object()) {
    // Only a JSON integer counts: 8080 is taken, but "8080" in quotes or 8080.0 moves on to the
    // environment. Zero is in range and is returned as it is.
    auto port = file.find("port");
    // A port above 65535, only ever written by hand, falls back like any other unusable value.
    if (port != file.end() && port->is_number_integer() && *port >= 0 && *port <= 65535)
      return port->get<std::uint16_t>();
  }
  // An unusable variable is no error: PORT=70000 or PORT=abc ends at the profile's default.
  if (const char* text = std::getenv("PORT"); text != nullptr && core::valid_utf8(text))
    if (auto port = port_text(text)) return *port;
  return profile.default_port;
}

// Both getters answer the same setting; the key, variable and default in the profile decide which
// directory it is.
std::string get_server_dir(const Profile& profile) { return dir_setting(profile); }
std::string get_data_dir(const Profile& profile) { return dir_setting(profile); }

std::optional<std::string> get_pellmoor_host(const Profile& profile) {
  return string_setting(profile, "pellmoor_host");
}
std::optional<std::string> get_pellmoor_cert_path(const Profile& profile) {
  return string_setting(profile, "pellmoor_cert_path");
}
std::optional<std::string> get_pellmoor_token(const Profile& profile) {
  return string_setting(profile, "pellmoor_token");
}
std::optional<std::string> get_hf_endpoint(const Profile& profile) { return string_setting(profile, "hf_endpoint"); }
std::optional<std::string> get_graphwick_host(const Profile& profile) {
  return string_setting(profile, "graphwick_host");
}
std::optional<std::string> get_graphwick_cert_path(const Profile& profile) {
  return string_setting(profile, "graphwick_cert_path");
}
std::optional<std::string> get_graphwick_token(const Profile& profile) {
  return string_setting(profile, "graphwick_token");
}

core::Status save_pellmoor(const Profile& profile, const std::string& host, const std::string& cert_path,
                           const std::string& token) {
  // The whole file is loaded first so that settings other than these three, such as the port,
  // survive the rewrite.
  Json file = load_config_file(profile);
  // The app never writes anything but an object; another value is replaced by one.
  if (!file.is_object()) file = Json::object();
  file["pellmoor_host"] = host;
  file["pellmoor_cert_path"] = cert_path;
  file["pellmoor_token"] = token;
  return write_config(profile, file);
}

std::optional<DetectedPellmoor> auto_detect_pellmoor(const Profile&) {
  auto hub = core::hub::detect_hub();
  if (!hub) return std::nullopt;
  // The three members are dereferenced without a test, which relies on detect_hub() answering only
  // when it has them all.
  return DetectedPellmoor{std::move(*hub->host), std::move(*hub->cert_pem), std::move(*hub->token)};
}

fs::path pellmoor_stored_cert_path(const Profile& profile) {
  // With the certificate in the data directory, its place follows that setting: a changed
  // directory changes this path as well.
  if (profile.hub_cert_in_data_dir) return fs::path(get_data_dir(profile)) / profile.stored_hub_cert_name;
  return base_dir() / profile.tls_app_dir / "tls" / profile.stored_hub_cert_name;
}

core::Result<std::string> keep_hub_cert(const Profile& profile, const DetectedPellmoor& detected) {
  const fs::path stored = pellmoor_stored_cert_path(profile);
  // The folder comes first, since the file is written into it; either failure is passed on
  // unchanged.
  if (auto dir = core::files::create_private_dir(stored.parent_path()); !dir) return std::unexpected(std::move(dir.error()));
  if (auto written = core::files::write_secret_file(stored, detected.cert_pem); !written)
    return std::unexpected(std::move(written.error()));
  return stored.string();
}

core::Result<std::string> stored_link_cert_file(const Profile& profile) {
  std::string path = get_pellmoor_cert_path(profile).value_or("");
  if (!core::hub::blank_path(path)) return path;
  auto detected = auto_detect_pellmoor(profile);
  // No hub is a success with an empty path, so callers must test the text as well as the result.
  if (!detected) return std::string();
  return keep_hub_cert(profile, *detected);
}

}  // namespace sidecar_kit::config
