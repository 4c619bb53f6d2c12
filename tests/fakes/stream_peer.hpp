#pragma once
// A stand-in for a file host (the model host) on 127.0.0.1 at a free port,
// on plain sockets so that it controls every byte it sends: bodies in
// pieces, with or without a stated length, connections dropped halfway,
// redirects. It answers each connection's first request and closes it, and
// records every request it received.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <openssl/types.h>

#include "core/base/error.hpp"
#include "tests/fakes/fake_peer.hpp"

namespace fakes {

struct StreamRoute {
  std::string path;  // as sent, without the query
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  // The body: the pieces in order, the whole sequence `repeat` times, each
  // piece written on its own, so large bodies cost no memory here.
  std::vector<std::string> pieces;
  std::uint64_t repeat = 1;
  // Whether Content-Length is sent; without it the end of the connection
  // ends the body.
  bool state_length = true;
  // Claims one byte more than it sends, then closes: a transfer cut off.
  bool drop = false;
  // Runs on the peer's thread after the body's bytes and before the end of
  // the transfer, for a test that holds a transfer open at that point.
  std::function<void()> before_end;
  // Waited between two pieces: a peer that sends its body slowly.
  std::chrono::milliseconds pause{0};
};

class StreamPeer {
 public:
  // Requests that no route matches get 404 with an empty body.
  static core::Result<std::unique_ptr<StreamPeer>> start(std::vector<StreamRoute> routes,
                                                         Scheme scheme = Scheme::https);
  ~StreamPeer();
  StreamPeer(const StreamPeer&) = delete;
  StreamPeer& operator=(const StreamPeer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base_url() const;
  // The self-signed certificate (127.0.0.1 and localhost) of an https peer.
  const std::string& cert_pem() const { return cert_pem_; }
  // Method, target and headers of each request (bodies are not read).
  std::vector<ReceivedRequest> requests() const;

 private:
  StreamPeer() = default;
  void accept_loop();
  void serve(int fd);

  std::vector<StreamRoute> routes_;
  Scheme scheme_ = Scheme::https;
  std::string cert_pem_;
  std::shared_ptr<SSL_CTX> tls_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<ReceivedRequest> received_;
};

}  // namespace fakes
