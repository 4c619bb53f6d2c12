#pragma once
// The updater's way to the feed and its packages: HTTPS with the system's
// root certificates (core/net's client). A status outside 2xx is a failure.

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

  static Result<HttpFetcher> create(net::Trust trust = net::Trust::system_roots());

  Result<std::string> get(const std::string& url) override;
  Result<std::string> get(const std::string& url, const OnChunk& on_chunk);

 private:
  explicit HttpFetcher(net::HttpClient client) : client_(std::move(client)) {}
  net::HttpClient client_;
};

}  // namespace core::shell
