#pragma once
// The app's settings file, config.json, and where the events hub is. Every
// getter reads the file again (nothing is cached), then, for the port and the
// directory setting, an environment variable, then a built-in default. A
// missing, unreadable or broken file reads as an empty object.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "sidecar-kit/profile.hpp"

namespace sidecar_kit::config {

namespace fs = std::filesystem;
using core::json::Json;

// <app support>/<profile.config_dir>/config.json; "./<config_dir>/config.json"
// when there is no home directory.
fs::path config_file_path(const Profile& profile);

// The file's JSON value as it is (even when not an object); an empty object
// when the file is missing, unreadable, no regular file (a named pipe is
// answered at once) or not JSON.
Json load_config_file(const Profile& profile);

// Creates the directory and replaces the file with `value`: keys sorted,
// two-space pretty, no final newline, 0600, atomically. The error's text is
// what commands answer.
core::Status write_config(const Profile& profile, const Json& value);

// `port` when a JSON integer 0-65535, else $PORT ("+"? digits, at most
// 65535), else the profile's default port.
std::uint16_t get_port(const Profile& profile);

// Thinkrel: `server_dir`, else $THINKREL_SERVER_DIR, else ~/Source/Thinkrel.
std::string get_server_dir(const Profile& profile);

// The hub link, each only when a non-empty string in the file.
std::optional<std::string> get_pellmoor_host(const Profile& profile);
std::optional<std::string> get_pellmoor_cert_path(const Profile& profile);
std::optional<std::string> get_pellmoor_token(const Profile& profile);

// Stores the three texts unchanged (empty ones too) and writes the file.
core::Status save_pellmoor(const Profile& profile, const std::string& host, const std::string& cert_path,
                           const std::string& token);

// What the hub's own client_config.json names: host, certificate PEM (real
// line feeds) and token, each a JSON string (possibly empty).
struct DetectedPellmoor {
  std::string host;
  std::string cert_pem;
  std::string token;
};

// From <app support>/pellmoor/tls/client_config.json; none without a home
// directory, or when the file is missing, unreadable, not a JSON object, or
// lacks one of the three strings.
std::optional<DetectedPellmoor> auto_detect_pellmoor(const Profile& profile);

// Where a hub certificate taken from the hub's file is kept: Thinkrel's
// <tls dir>/pellmoor.crt ("./com.thinkrel.app/tls/pellmoor.crt" without a
// home). Computes the path only.
fs::path pellmoor_stored_cert_path(const Profile& profile);

// The detected hub's certificate written to pellmoor_stored_cert_path(), for
// programs that take a certificate as a file: the companion server, Claude
// Code. The file is 0600 and a folder made for it 0700, as the TLS folder's
// other files are: those programs run as the same user. Answers the path.
// Errors: the file system's text.
core::Result<std::string> keep_hub_cert(const Profile& profile, const DetectedPellmoor& detected);

// The certificate file of a stored link for such programs: the stored path;
// when it is blank, the hub's own certificate kept as above, or "" without
// a detected hub (the hub's file is read only then). Errors: keep_hub_cert()'s.
core::Result<std::string> stored_link_cert_file(const Profile& profile);

// Neurovel's settings. `data_dir`, else ~/Neurovel; the other four only when
// a non-empty string, no fallback.
std::string get_data_dir(const Profile& profile);
std::optional<std::string> get_hf_endpoint(const Profile& profile);
std::optional<std::string> get_graphwick_host(const Profile& profile);
std::optional<std::string> get_graphwick_cert_path(const Profile& profile);
std::optional<std::string> get_graphwick_token(const Profile& profile);

// The text commands answer when no hub link is configured or detected.
inline constexpr const char* kNotConfigured = "Pellmoor not configured";

}  // namespace sidecar_kit::config
