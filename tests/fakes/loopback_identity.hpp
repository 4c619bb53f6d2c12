#pragma once
// The identity of a stand-in on this machine: a fresh self-signed
// certificate for 127.0.0.1 and localhost, whose PEM a test pins or trusts.

#include <openssl/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/base/error.hpp"
#include "core/base/files.hpp"
#include "core/tls/self_signed.hpp"
#include "core/tls/server_context.hpp"

namespace fakes {

struct LoopbackTls {
  std::string cert_pem;
  std::shared_ptr<SSL_CTX> context;  // a server context presenting it
};

// For a stand-in in this process; a failure's context names `who`.
inline core::Result<LoopbackTls> loopback_tls(const std::string& who) {
  auto identity = core::tls::generate_self_signed({"127.0.0.1", "localhost"});
  if (!identity) return std::unexpected(identity.error().context(who + " identity"));
  auto context = core::tls::server_context(identity->cert_pem, identity->key_pem);
  if (!context) return std::unexpected(context.error().context(who + " TLS context"));
  return LoopbackTls{identity->cert_pem, *context};
}

// For a stand-in in another process: the certificate and its key written
// as <dir>/peer.crt and <dir>/peer.key, readable by this user alone; the
// certificate's PEM. Throws, as the constructors of those stand-ins do,
// when they cannot be made or written.
inline std::string write_loopback_identity(const std::filesystem::path& dir) {
  auto identity = core::tls::generate_self_signed({"127.0.0.1", "localhost"});
  if (!identity) throw std::runtime_error(identity.error().chain());
  if (!core::files::write_secret_file(dir / "peer.crt", identity->cert_pem) ||
      !core::files::write_secret_file(dir / "peer.key", identity->key_pem))
    throw std::runtime_error("cannot write the peer's certificate");
  return identity->cert_pem;
}

}  // namespace fakes
