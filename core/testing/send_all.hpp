#pragma once
// Writes the whole of a test's bytes to a connection, through TLS when the
// connection has it, for the test clients and stand-in servers that speak
// raw bytes.

#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>

#include <cstddef>
#include <string_view>

namespace core::testing {

// SSL_write writes to the socket without MSG_NOSIGNAL, so a peer that has
// gone would end the whole test with SIGPIPE: the signal is held back for
// this thread while it writes, and one the write raised is taken back.
inline int ssl_write_quietly(SSL* ssl, std::string_view bytes) {
  sigset_t pipe_only, old, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  const int n = SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
  if (n <= 0 && !was_pending) {
    timespec now{0, 0};
    sigtimedwait(&pipe_only, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return n;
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
