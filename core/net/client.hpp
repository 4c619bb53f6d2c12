#pragma once
// The suite's HTTP client, on libcurl. A client reuses its open connections
// for later requests (a fresh client starts with none); certificates are
// verified unless the trust says otherwise, and then only bare requests
// are sent (see Trust); redirects followed only up to the request's
// max_redirects, only http and https URLs. A status outside 2xx is a response, not an error;
// errors (no connection, time-out, certificate rejected, bad URL) carry
// curl's own text; a reply over the request's cap fails with
// reply_over_cap().

#include <cstddef>
#include <functional>
#include <future>
#include <memory>

#include "core/base/error.hpp"
#include "core/net/client_message.hpp"
#include "core/net/client_trust.hpp"

namespace core::net {

namespace detail {
class ClientState;
}

class HttpClient {
 public:
  using Callback = std::function<void(Result<HttpResponse>)>;

  // The connections a client holds open at once unless its caller says
  // otherwise; requests beyond them wait (within their time-out) for one.
  static constexpr std::size_t kDefaultMaxConnections = 16;

  // Fails on an unusable certificate in `trust`.
  static Result<HttpClient> create(Trust trust = Trust::system_roots(),
                                   std::size_t max_connections = kDefaultMaxConnections);

  // Performs the request on the calling thread. Safe to call from several
  // threads at once.
  Result<HttpResponse> send(const HttpRequest& request) const;

  // Performs the request on a client thread and hands the outcome to `done`
  // there. The request keeps running when this client is destroyed.
  void send_async(HttpRequest request, Callback done) const;
  std::future<Result<HttpResponse>> send_async(HttpRequest request) const;

 private:
  explicit HttpClient(std::shared_ptr<detail::ClientState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::ClientState> state_;
};

}  // namespace core::net
