#pragma once
// The server side of TLS for the suite's HTTPS endpoints.

#include <openssl/types.h>

#include <memory>
#include <string_view>

#include "core/base/error.hpp"

namespace core::tls {

// A server context (TLS 1.2 and 1.3, no client certificates, no ALPN) that
// presents every certificate of `cert_chain_pem`, leaf first, with the first
// private key of `key_pem`. Built once and shared, unchanged, by every
// connection. Errors: "parse cert PEM", "read private key PEM", "no private
// key in PEM", "build server TLS config".
Result<std::shared_ptr<SSL_CTX>> server_context(std::string_view cert_chain_pem, std::string_view key_pem);

}  // namespace core::tls
