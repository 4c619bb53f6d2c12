#pragma once
// Writes the whole of a test's bytes to a connection, through TLS when the
// connection has it, for the test clients and stand-in servers that speak
// raw bytes.

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cstddef>
#include <string_view>

namespace core::testing {

// False once a write fails; the peer's closing (no SIGPIPE) counts as one.
inline bool send_all(SSL* ssl, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    int n = ssl ? SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()))
                : static_cast<int>(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace core::testing
