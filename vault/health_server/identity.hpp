#pragma once
// The vault's own TLS identity in <app support>/com.tindleworks.lockmere/tls:
// a self-signed certificate and key, a bearer token, and client_config.json,
// which publishes them with the health port to the suite's other programs.
// Every file there is mode 0600 from its first byte.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <cstdint>

#include "core/base/error.hpp"

namespace lockmere::health_server {

namespace fs = std::filesystem;

inline constexpr std::uint16_t kHealthPort = 5004;

// The LAN address the certificate and client_config.json name; tests replace it.
using LanLookup = std::function<std::optional<std::string>()>;
LanLookup default_lan_lookup();

struct TlsMaterial {
  std::string cert_pem;
  std::string key_pem;
};

// What a registration with the hub hands over: the certificate as read and
// the token trimmed.
struct Identity {
  std::string cert_pem;
  std::string token;
};

// The directory, not created; relative to "." when there is no per-user
// data directory.
fs::path tls_dir();

// server.crt and server.key as they are when both exist; otherwise a new pair
// over both, naming localhost, 127.0.0.1 and the LAN address.
core::Result<TlsMaterial> load_or_create_cert(const fs::path& dir, const LanLookup& lan = default_lan_lookup());

// The token when the file holds 32 hexadecimal digits (white space around
// them allowed), else a new one from 16 random bytes.
core::Result<std::string> load_or_create_token(const fs::path& dir);

// Rewritten at every start, so its host follows the machine's address.
core::Status write_client_config(const fs::path& dir, std::string_view cert_pem, std::string_view token,
                                 const LanLookup& lan = default_lan_lookup());

// Reads the identity without creating anything: none when a file cannot be
// read or the token is malformed.
std::optional<Identity> get_identity(const fs::path& dir = tls_dir());

}  // namespace lockmere::health_server
