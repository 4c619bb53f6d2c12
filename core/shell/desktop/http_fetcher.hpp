#pragma once
// The updater's way to the feed and its packages: HTTPS with the system's
// root certificates (core/net's client). The client, and with it the
// system's certificate bundle, is made at the first request: most runs of an
// application never check for an update, and reading the bundle is most of a
// start's time and a good part of its memory. A status outside 2xx is a failure,
// and so is a body past the fetcher's cap: it is collected in memory, and a
// feed or mirror that never stops sending must not fill it.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/net/client.hpp"
#include "core/shell/updater.hpp"

namespace core::shell {

class HttpFetcher final : public Fetcher {
 public:
  // Told about the body as it arrives: its announced length is not known
  // ahead, so only the chunks are.
  using OnChunk = std::function<void(std::size_t bytes)>;

  // Far above any package of the suite.
  static constexpr std::size_t kDefaultMaxBytes = std::size_t{1} << 30;

  // A certificate in `trust` that is unusable fails the first request.
  static Result<HttpFetcher> create(net::Trust trust = net::Trust::system_roots(),
                                    std::size_t max_bytes = kDefaultMaxBytes);

  Result<std::string> get(const std::string& url) override;
  Result<std::string> get(const std::string& url, const OnChunk& on_chunk);

 private:
  struct Client {
    std::mutex mutex;
    net::Trust trust;
    std::optional<net::HttpClient> client;
  };
  HttpFetcher(net::Trust trust, std::size_t max_bytes) : client_(std::make_shared<Client>()), max_bytes_(max_bytes) {
    client_->trust = std::move(trust);
  }
  // The client, made on the first call; it stays for every later request.
  Result<net::HttpClient*> client();

  std::shared_ptr<Client> client_;
  std::size_t max_bytes_;
};

}  // namespace core::shell
