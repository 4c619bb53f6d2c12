#pragma once
// The companion server's TLS identity: a self-signed certificate, its key, a
// bearer token and client_config.json, which tells clients (the MCP bridge,
// the hub) how to reach and trust the server. Nothing is held in memory:
// every reader reads the file it needs when it needs it, so a new identity
// takes effect at each reader's next read.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "sidecar-kit/profile.hpp"

namespace sidecar_kit::tls {

namespace fs = std::filesystem;

// <app support>/<profile.tls_app_dir>/tls; the home directory when there is
// no application-support place, "." without a home either. Creates nothing.
fs::path tls_dir(const Profile& profile);
fs::path cert_path(const Profile& profile);           // server.crt
fs::path key_path(const Profile& profile);            // server.key
fs::path token_path(const Profile& profile);          // token
fs::path client_config_path(const Profile& profile);  // client_config.json

// The paths as text, invalid UTF-8 replaced by U+FFFD: what the server's
// environment and the settings show.
std::string get_cert_path(const Profile& profile);
std::string get_client_config_path(const Profile& profile);

// The token file's text without surrounding white space; empty when the file
// is missing or is not UTF-8 text. Never fails.
std::string get_token(const Profile& profile);

// The whole content of `path`, written atomically and 0600 from its first byte.
core::Status write_secret(const fs::path& path, std::string_view bytes);

// The IPv4 address the default route leaves through; none without a route.
std::optional<std::string> detect_lan_ip();

// What a generation needs from the machine and where its lines go; tests
// replace both. `print_line` gets each standard-output line without its line
// feed ("[tls] including LAN IP <ip> in cert SANs", "[tls] credentials
// generated at <dir>").
struct Environment {
  std::function<std::optional<std::string>()> lan_ip = detect_lan_ip;
  std::function<void(std::string_view)> print_line;        // empty: standard output
  std::function<void(std::string_view)> print_error_line;  // empty: standard error
};

// Creates the directory (0700), then writes server.crt, server.key, token and
// client_config.json, each 0600. The first failing step ends it and its
// error is returned; what was written before stays.
core::Status generate_credentials(const Profile& profile, const Environment& env = {});

// client_config.json from the present server.crt, token, LAN address and
// configured port. Refused ("no certificate" / "no token") when server.crt is
// missing, unreadable or empty, or the token is empty.
core::Status write_client_config(const Profile& profile, const Environment& env = {});

// What start-up did with the identity.
enum class IdentityAction {
  kept,                    // server.crt, server.key and token present, the key matching
  generated,               // one was missing or the key did not match: a new identity
  restored_client_config,  // client_config.json alone was missing: written from the present identity
  failed,                  // the generation or the restore failed
};

// Start-up's credentials step, its lines printed through `env`: "[tls]
// credentials already present, skipping generation" or "[tls] generating new
// credentials…" and the generation's lines on standard output, "[tls]
// credential generation error: <error>" on standard error. A key that does
// not belong to the certificate gets a new identity, and client_config.json
// alone missing is written again, since otherwise the server or the bridge
// would fail for ever. Never stops start-up.
IdentityAction ensure_identity(const Profile& profile, const Environment& env = {});

}  // namespace sidecar_kit::tls
