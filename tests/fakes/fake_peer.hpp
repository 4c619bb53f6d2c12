#pragma once
// A stand-in for an outside server (worker machine, Gitea, VM manager,
// companion server) on 127.0.0.1 at a free port: answers from a route table
// and records every request it received.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/error.hpp"
#include "core/net/http.hpp"
#include "core/net/router.hpp"
#include "core/net/runtime.hpp"

namespace fakes {

// One answer of the table, chosen by method and path (the path as sent,
// still percent-encoded, without the query).
struct FakeRoute {
  std::string method;
  std::string path;
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay{0};
  bool never_answer = false;  // keeps the request open until the peer stops
};

struct ReceivedRequest {
  std::string method;
  std::string target;  // raw path, then "?" and the raw query when there is one
  core::net::HeaderMap headers;
  std::string body;

  const std::string* header(std::string_view name) const { return headers.first(name); }
};

enum class Scheme { http, https };

class FakePeer {
 public:
  // Requests that no route matches get 404 with an empty body. Port 0 is a
  // free one; a fixed one stands in for a peer on its well-known port (in a
  // private network namespace).
  static core::Result<std::unique_ptr<FakePeer>> start(std::vector<FakeRoute> routes, Scheme scheme = Scheme::http,
                                                       std::uint16_t port = 0);
  ~FakePeer();
  FakePeer(const FakePeer&) = delete;
  FakePeer& operator=(const FakePeer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" or "https://..."
  std::string base_url() const;
  // The self-signed certificate of an https peer, for clients to pin.
  const std::string& cert_pem() const { return cert_pem_; }

  std::vector<ReceivedRequest> requests() const;
  // The first `n` requests once they have arrived, or fewer after `limit`.
  std::vector<ReceivedRequest> wait_for(std::size_t n,
                                        std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  FakePeer() = default;
  void serve(core::net::Request request, core::net::Responder respond);
  void answer_later();

  struct Pending {
    std::chrono::steady_clock::time_point due;
    std::optional<core::net::Responder> respond;
    core::net::Response response;
    bool forever = false;
  };

  std::vector<FakeRoute> routes_;
  Scheme scheme_ = Scheme::http;
  std::string cert_pem_;
  std::uint16_t port_ = 0;
  std::unique_ptr<core::net::Runtime> runtime_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ReceivedRequest> received_;
  std::vector<Pending> pending_;
  bool stopping_ = false;
  std::thread timer_;
};

}  // namespace fakes
