#pragma once
// A client that speaks bytes, not a protocol: it connects (optionally with
// TLS), sends exactly what a test gives, and can stall, reset or watch for
// the server closing. For the tests of what servers do with clients that
// misbehave.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/testing/send_all.hpp"

namespace core::testing {

class RawPeer {
 public:
  RawPeer(std::uint16_t port, bool tls) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    if (!tls) {
      ready_ = true;
      return;
    }
    ctx_.reset(SSL_CTX_new(TLS_client_method()));
    ssl_.reset(SSL_new(ctx_.get()));
    SSL_set_msg_callback(ssl_.get(), count_record);
    SSL_set_msg_callback_arg(ssl_.get(), this);
    SSL_set_fd(ssl_.get(), fd_);
    ready_ = SSL_connect(ssl_.get()) == 1;
  }
  ~RawPeer() {
    ssl_.reset();
    if (fd_ >= 0) ::close(fd_);
  }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  // Connected, and through the TLS handshake when there is one.
  bool ready() const { return ready_; }
  // For waiting on many peers at once with poll().
  int fd() const { return fd_; }

  bool send(std::string_view bytes) { return send_all(ssl_.get(), fd_, bytes); }

  // Reads and drops all that has arrived, without waiting: the bytes taken
  // (after TLS), or -1 once the stream has ended. From then on the socket
  // does not block, and TLS reads ahead, so a reader of many peers spends
  // few system calls on each.
  long drain() {
    if (fd_ < 0) return -1;
    if (!draining_) {
      ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
      if (ssl_) SSL_set_read_ahead(ssl_.get(), 1);
      draining_ = true;
    }
    long total = 0;
    char buf[65536];
    for (;;) {
      int n = ssl_ ? SSL_read(ssl_.get(), buf, static_cast<int>(sizeof buf))
                   : static_cast<int>(::recv(fd_, buf, sizeof buf, 0));
      if (n > 0) {
        total += n;
        continue;
      }
      const bool would_block = ssl_ ? SSL_get_error(ssl_.get(), n) == SSL_ERROR_WANT_READ
                                    : n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
      ERR_clear_error();
      return would_block ? total : -1;
    }
  }

  // What arrives within `wait`: empty on time-out, end of stream or error.
  std::string read_some(std::chrono::milliseconds wait) {
    char buf[16384];
    int n = read_within(buf, sizeof buf, wait);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }

  // Reads until `needle` has arrived (true) or `wait` passed (false).
  bool read_until(std::string_view needle, std::chrono::milliseconds wait, std::string* seen = nullptr) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (got.find(needle) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      char buf[16384];
      int n = read_within(buf, sizeof buf, left);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    if (seen) *seen = got;
    return got.find(needle) != std::string::npos;
  }

  // True when the server ends the connection within `limit`; whatever it
  // sends before is read and dropped, never answered.
  bool closed_within(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      char buf[16384];
      int n = read_within(buf, sizeof buf, left);
      if (n < 0) return true;  // end of stream or reset
      if (n == 0) return false;
    }
  }

  // Ends the connection with a reset, as a client that vanishes does.
  void reset() {
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ssl_.reset();
    ::close(fd_);
    fd_ = -1;
  }

  // TLS records received so far, the handshake's included: how many writes
  // the server's bytes came in.
  std::size_t records_received() const { return records_; }

 private:
  static void count_record(int write_p, int, int content_type, const void*, std::size_t, SSL*, void* arg) {
    if (!write_p && content_type == SSL3_RT_HEADER) ++static_cast<RawPeer*>(arg)->records_;
  }

  // > 0 bytes read, 0 time-out, < 0 end of stream or error.
  int read_within(char* buf, std::size_t size, std::chrono::milliseconds wait) {
    if (fd_ < 0) return -1;
    if (!ssl_ || SSL_pending(ssl_.get()) == 0) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(wait.count())) != 1) return 0;
    }
    int n = ssl_ ? SSL_read(ssl_.get(), buf, static_cast<int>(size))
                 : static_cast<int>(::recv(fd_, buf, size, 0));
    if (n > 0) return n;
    if (ssl_ && SSL_get_error(ssl_.get(), n) == SSL_ERROR_WANT_READ) return read_within(buf, size, wait);
    ERR_clear_error();
    return -1;
  }

  struct CtxFree {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
  };
  struct SslFree {
    void operator()(SSL* s) const { SSL_free(s); }
  };
  int fd_;
  bool ready_ = false;
  bool draining_ = false;
  std::size_t records_ = 0;
  std::unique_ptr<SSL_CTX, CtxFree> ctx_;
  std::unique_ptr<SSL, SslFree> ssl_;
};

// The opening bytes of an HTTP/2 client: the preface and empty SETTINGS.
inline constexpr std::string_view kHttp2Opening{"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n\0\0\0\4\0\0\0\0\0", 24 + 9};

// A WebSocket upgrade request for `path`.
inline std::string websocket_upgrade(std::string_view path, std::string_view extra_headers = {}) {
  return "GET " + std::string(path) +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
         std::string(extra_headers) + "\r\n";
}

}  // namespace core::testing
