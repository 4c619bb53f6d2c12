/*
 * Keeps the endpoint's certificate, key and token in the tls folder, passes on what a sender needs
 * and builds the server's TLS context. load_or_create comes first, since the other two methods
 * work from the members it fills. Failures are returned to the caller, and only successes are
 * logged here.
 */
#include "canvas/dictate/identity.hpp"

#include <vector>

#include "canvas/dictate/dictate_log.hpp"
#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/tls/identity_files.hpp"
#include "core/tls/server_context.hpp"

namespace tessaly::dictate {

core::Result<TlsConfig> TlsConfig::load_or_create(const fs::path& data_dir, const core::tls::AddressLookup& lan) {
  const fs::path dir = data_dir / "tls";
  // Unlike the hub's, no 127.0.0.1: a client that checks names connects by localhost.
  auto names = [&] {
    std::vector<std::string> list = {"localhost"};
    // The lookup may be an empty function or find no address; the certificate then names localhost
    // alone.
    if (auto ip = lan ? lan() : std::nullopt) list.push_back(std::move(*ip));
    return list;
  };
  auto identity = core::tls::load_or_create_identity(dir, names);
  if (!identity) return std::unexpected(identity.error());
  // Logged only for a new identity, and with the folder rather than the token.
  if (identity->created) dictate_log().info("[graphwick] Generated TLS cert + bearer token in {}", dir.string());
  return TlsConfig{std::move(identity->cert_pem), std::move(identity->key_pem), std::move(identity->token)};
}

core::Result<fs::path> TlsConfig::write_client_config(const fs::path& data_dir, const core::tls::AddressLookup& lan) const {
  const core::json::OrderedJson config = {
      {"host", (lan ? lan() : std::nullopt).value_or("127.0.0.1")},
      {"port_events", kDictatePort},
      // Named for senders that read the hub's files too; the canvas serves nothing there.
      {"port_otlp", 4318},
      {"cert_pem", cert_pem},
      {"token", token},
      {"note", "Use certificate pinning. Disable hostname validation for self-signed cert."},
  };
  fs::path path = data_dir / "tls" / "client_config.json";
  if (auto w = core::files::write_secret_file(path, core::json::pretty(config)); !w) return std::unexpected(w.error());
  dictate_log().info("[graphwick] Client config \xE2\x86\x92 {}", path.string());
  return path;
}

core::Result<std::shared_ptr<SSL_CTX>> TlsConfig::server_tls_config() const {
  return core::tls::server_context(cert_pem, key_pem);
}

}  // namespace tessaly::dictate
