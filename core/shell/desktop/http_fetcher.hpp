#pragma once
// The updater's way to the feed and its packages: HTTPS with the system's
// root certificates (core/net's client). A status outside 2xx is a failure,
// and so is a body past the fetcher's cap: it is collected in memory, and a
// feed or mirror that never stops sending must not fill it.

#include <cstddef>
#include <functional>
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

  static Result<HttpFetcher> create(net::Trust trust = net::Trust::system_roots(),
                                    std::size_t max_bytes = kDefaultMaxBytes);

  Result<std::string> get(const std::string& url) override;
  Result<std::string> get(const std::string& url, const OnChunk& on_chunk);

 private:
  HttpFetcher(net::HttpClient client, std::size_t max_bytes) : client_(std::move(client)), max_bytes_(max_bytes) {}
  net::HttpClient client_;
  std::size_t max_bytes_;
};

}  // namespace core::shell
