#pragma once
// What a companion server is given at its start, read from its environment:
// the port, the TLS files and the bearer token. Each error names what is
// wrong, for the one stderr line the program ends with.

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace core::companion {

struct ServerStart {
  std::uint16_t port = 0;
  std::shared_ptr<SSL_CTX> tls;  // from TLS_CERT_FILE and TLS_KEY_FILE
  std::string token;             // never empty
};

// Reads PORT (a decimal 1..65535), TLS_CERT_FILE and TLS_KEY_FILE (readable
// PEM files making one server context) and the token from the variable
// `token_variable` (THINKREL_BEARER_TOKEN, NEUROVEL_BEARER_TOKEN). Errors,
// e.g. "PORT is not a port number: \"x\"", "TLS_CERT_FILE: cannot read
// /p: No such file or directory", "THINKREL_BEARER_TOKEN is empty".
Result<ServerStart> read_server_start(std::string_view token_variable);

}  // namespace core::companion
