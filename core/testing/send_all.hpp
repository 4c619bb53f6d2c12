#pragma once
// Writes the whole of a test's bytes to a connection, through TLS when the
// connection has it, for the test clients and stand-in servers that speak
// raw bytes.

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cstddef>
#include <string_view>

#include "core/proc/pipe_io.hpp"

namespace core::testing {

// SSL_write writes to the socket without MSG_NOSIGNAL, so a peer that has
// gone would end the whole test with SIGPIPE.
inline int ssl_write_quietly(SSL* ssl, std::string_view bytes) {
  return static_cast<int>(core::proc::with_sigpipe_held(
      [&]() -> ssize_t { return SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())); }));
}

// False once a write fails; the peer's closing (no SIGPIPE) counts as one.
inline bool send_all(SSL* ssl, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    int n = ssl ? ssl_write_quietly(ssl, bytes)
                : static_cast<int>(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace core::testing
