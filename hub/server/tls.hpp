#pragma once
// The hub's TLS identity: its self-signed certificate and key, the API and
// audit bearer tokens, and the client configuration files that publish them
// to the suite's other applications. All of it lives in <data dir>/tls.

#include <openssl/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/tls/local_network.hpp"

namespace pellmoor::server {

namespace fs = std::filesystem;

// Where the certificate's extra names come from; tests replace the lookups.
struct HostLookups {
  std::function<std::optional<std::string>()> local_mdns_hostname = core::tls::local_mdns_hostname;
  std::function<std::optional<std::string>()> local_ip = core::tls::local_ip;
};

// `advertised_host` of settings.json when it is a JSON string; none otherwise.
std::optional<std::string> read_advertised_host(const fs::path& data_dir);

struct TlsConfig {
  std::string cert_pem;     // as generated or as read from server.crt, byte for byte
  std::string key_pem;      // PKCS #8, as generated or as read from server.key
  std::string token;        // API bearer token, trimmed
  std::string audit_token;  // audit channel bearer token, trimmed

  // This launch's identity: reads the files, making whatever is missing. A
  // missing server.crt, server.key or token replaces all three; a missing
  // audit_token only itself.
  static core::Result<TlsConfig> load_or_create(const fs::path& data_dir, const HostLookups& lookups = {});

  // A new key and certificate over server.crt and server.key, the tokens read
  // back unchanged. Rotations in this process run one at a time.
  static core::Result<TlsConfig> rotate_cert(const fs::path& data_dir, const HostLookups& lookups = {});
  // A certificate made by either also names the settings' advertised host,
  // which the client configuration files tell clients to reach.

  // The server TLS context that all of the hub's listeners share.
  core::Result<std::shared_ptr<SSL_CTX>> server_tls_config() const;

  // <data dir>/tls/client_config.json: host (default "127.0.0.1"), ports,
  // certificate and API token. Returns the file's path.
  core::Result<fs::path> write_client_config(const fs::path& data_dir, const std::optional<std::string>& host) const;

  // <data dir>/tls/audit_client_config.json: the same for the audit channel
  // and its token.
  core::Result<fs::path> write_audit_client_config(const fs::path& data_dir,
                                                   const std::optional<std::string>& host) const;
};

// A secret file: written atomically and mode 0600 from its first byte.
// Error: "write <path>".
core::Status write_secret(const fs::path& path, std::string_view content);

}  // namespace pellmoor::server
