#pragma once
// The canvas's TLS identity for its dictation endpoint, in <data dir>/tls:
// server.crt, server.key and token, and client_config.json, which hands an
// outside sender the address, certificate and token. Every file is mode 0600
// from its first byte.

#include <openssl/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/base/error.hpp"
#include "core/tls/local_network.hpp"

namespace tessaly::dictate {

namespace fs = std::filesystem;

inline constexpr std::uint16_t kDictatePort = 4000;

struct TlsConfig {
  std::string cert_pem;
  std::string key_pem;
  std::string token;

  // The files as they are when all three exist; otherwise a new certificate
  // (naming localhost and the LAN address), key and token over all three.
  // `lan` gives the LAN address that the certificate and client_config.json name.
  static core::Result<TlsConfig> load_or_create(const fs::path& data_dir,
                                                const core::tls::AddressLookup& lan = core::tls::local_ip);

  // <data dir>/tls/client_config.json, rewritten at every start so it always
  // carries the current certificate, token and address. Returns its path.
  core::Result<fs::path> write_client_config(const fs::path& data_dir,
                                             const core::tls::AddressLookup& lan = core::tls::local_ip) const;

  core::Result<std::shared_ptr<SSL_CTX>> server_tls_config() const;
};

}  // namespace tessaly::dictate
