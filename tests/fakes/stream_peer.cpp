/*
 * Speaks HTTP/1.1 by hand over plain or TLS sockets, so a test controls how a reply is cut into
 * writes, paused, repeated or broken off. The accept loop gives each connection its own thread,
 * which reads one request head, records it, streams the matching route's pieces and closes.
 * Request bodies are not parsed. The mutex guards the recorded requests and the thread list, while
 * routes, TLS context and port are set before the acceptor starts and only read afterwards.
 */
#include "tests/fakes/stream_peer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/trim.hpp"
#include "core/net/client_message.hpp"
#include "core/testing/send_all.hpp"
#include "tests/fakes/loopback_identity.hpp"

namespace fakes {
namespace {

struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// One accepted connection, with or without TLS.
class Wire {
 public:
  // Takes ownership of the descriptor, and with a context completes the TLS handshake here, on the
  // connection's own thread, so a slow client does not hold up the accept loop.
  Wire(int fd, SSL_CTX* tls) : fd_(fd) {
    if (tls == nullptr) return;
    ssl_.reset(SSL_new(tls));
    SSL_set_fd(ssl_.get(), fd_);
    if (SSL_accept(ssl_.get()) != 1) broken_ = true;
  }
  ~Wire() {
    // OpenSSL forbids SSL_shutdown after a failed handshake, hence the check. The session is freed
    // before its descriptor is closed, because SSL_set_fd leaves closing to the caller.
    if (ssl_ && !broken_) SSL_shutdown(ssl_.get());
    ssl_.reset();
    ::close(fd_);
  }
  bool broken() const { return broken_; }

  // The request head, up to its empty line.
  std::string read_head() {
    std::string head;
    char buf[4096];
    // The terminator is searched for in the whole text, as it may be split between two reads. Past
    // 65536 bytes the head is returned as it stands; bytes after the empty line may be included
    // too.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      int n = ssl_ ? SSL_read(ssl_.get(), buf, sizeof buf) : static_cast<int>(::recv(fd_, buf, sizeof buf, 0));
      // End of stream, a timeout or an error all give an empty head, which serve drops without
      // recording a request.
      if (n <= 0) return {};
      head.append(buf, static_cast<std::size_t>(n));
    }
    return head;
  }

  bool write(std::string_view bytes) { return core::testing::send_all(ssl_.get(), fd_, bytes); }

 private:
  int fd_;
  std::unique_ptr<SSL, SslFree> ssl_;
  bool broken_ = false;
};

ReceivedRequest parse_head(const std::string& head) {
  ReceivedRequest request;
  std::size_t line_end = head.find("\r\n");
  std::string_view line(head.data(), line_end);
  auto first_space = line.find(' ');
  auto second_space = line.find(' ', first_space + 1);
  request.method = std::string(line.substr(0, first_space));
  // For "GET /v1?x=1 HTTP/1.1" the spaces are at 3 and 11, so the target is the 7 characters from
  // position 4.
  request.target = std::string(line.substr(first_space + 1, second_space - first_space - 1));
  for (std::size_t at = line_end + 2; at < head.size();) {
    std::size_t end = head.find("\r\n", at);
    // Two line ends in a row mean the empty line that closes the head.
    if (end == std::string::npos || end == at) break;
    std::string_view field(head.data() + at, end - at);
    if (auto colon = field.find(':'); colon != std::string_view::npos)
      request.headers.add(std::string(field.substr(0, colon)),
                          std::string(core::trim_blanks(field.substr(colon + 1))));
    at = end + 2;
  }
  return request;
}

}  // namespace

core::Result<std::unique_ptr<StreamPeer>> StreamPeer::start(std::vector<StreamRoute> routes, Scheme scheme) {
  std::unique_ptr<StreamPeer> peer(new StreamPeer());
  peer->routes_ = std::move(routes);
  peer->scheme_ = scheme;
  if (scheme == Scheme::https) {
    auto tls = loopback_tls("stream peer");
    if (!tls) return std::unexpected(tls.error());
    peer->cert_pem_ = std::move(tls->cert_pem);
    peer->tls_ = std::move(tls->context);
  }
  peer->listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is zero, so the system picks a free one and getsockname reads it back. On
  // failure the peer's destructor closes the socket.
  if (peer->listen_fd_ < 0 || ::bind(peer->listen_fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(peer->listen_fd_, 64) != 0 ||
      ::getsockname(peer->listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return core::fail(std::string("stream peer listen: ") + std::strerror(errno));
  peer->port_ = ntohs(addr.sin_port);
  peer->acceptor_ = std::thread([raw = peer.get()] { raw->accept_loop(); });
  return peer;
}

StreamPeer::~StreamPeer() {
  stopping_ = true;
  // Wakes the acceptor from a blocking accept4. The descriptor is closed only after the join, so
  // its number cannot be reused while the loop still uses it.
  if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    // Joined outside the lock, because serve takes the same mutex to record its request and would
    // deadlock with a joiner holding it.
    connections.swap(connections_);
  }
  for (auto& t : connections) t.join();
}

std::string StreamPeer::base_url() const {
  return std::string(scheme_ == Scheme::https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<ReceivedRequest> StreamPeer::requests() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void StreamPeer::accept_loop() {
  while (!stopping_) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // These two concern a single attempt; any other error, including the one after shutdown,
      // ends the loop.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // A client that stops reading cannot hold the peer's end for ever.
    timeval limit{.tv_sec = 10, .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void StreamPeer::serve(int fd) {
  Wire wire(fd, tls_.get());
  if (wire.broken()) return;
  std::string head = wire.read_head();
  if (head.empty()) return;
  ReceivedRequest request = parse_head(head);
  std::string path = request.target.substr(0, request.target.find('?'));
  {
    std::lock_guard lock(mutex_);
    received_.push_back(request);
  }
  // Only the path without its query selects a route; the method is not compared.
  auto route = std::find_if(routes_.begin(), routes_.end(), [&](const StreamRoute& r) { return r.path == path; });
  if (route == routes_.end()) {
    wire.write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  std::uint64_t size = 0;
  for (const auto& piece : route->pieces) size += piece.size();
  // Pieces of 3 and 5 bytes repeated 4 times make 32.
  size *= route->repeat;
  std::string reply = "HTTP/1.1 " + std::to_string(route->status) + " " +
                      std::string(core::net::standard_reason(route->status)) + "\r\n";
  for (const auto& [name, value] : route->headers) reply += name + ": " + value + "\r\n";
  // A dropped reply promises one byte more than it sends, 33 for those 32, so the client sees the
  // body end too early.
  if (route->state_length) reply += "Content-Length: " + std::to_string(size + (route->drop ? 1 : 0)) + "\r\n";
  reply += "Connection: close\r\n\r\n";
  // HEAD gets the same headers, stated length included, but no body.
  if (!wire.write(reply) || request.method == "HEAD") return;
  // Stopping is checked between rounds, so the destructor may wait for the current round to
  // finish.
  for (std::uint64_t round = 0; round < route->repeat && !stopping_; ++round)
    for (const auto& piece : route->pieces) {
      if (!wire.write(piece)) return;
      if (route->pause.count() > 0) std::this_thread::sleep_for(route->pause);
    }
  // Runs while the connection is still open, since wire closes it on return; a failed write skips
  // it.
  if (route->before_end) route->before_end();
}

}  // namespace fakes
