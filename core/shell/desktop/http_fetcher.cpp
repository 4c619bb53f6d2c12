/*
 * Fetches a URL into a string with one GET, passing chunk sizes to an optional callback. The
 * client is shared through a mutex-guarded holder and made by the first request that needs it.
 */
#include "core/shell/desktop/http_fetcher.hpp"

namespace core::shell {

Result<HttpFetcher> HttpFetcher::create(net::Trust trust, std::size_t max_bytes) {
  return HttpFetcher(std::move(trust), max_bytes);
}

Result<net::HttpClient*> HttpFetcher::client() {
  std::lock_guard lock(client_->mutex);
  if (!client_->client) {
    auto made = net::HttpClient::create(client_->trust);
    // Nothing is stored on failure, so the next request tries again.
    if (!made) return std::unexpected(made.error());
    client_->client.emplace(std::move(*made));
  }
  // The pointer outlives the lock: the client stays in the shared holder and is not replaced once
  // made.
  return &*client_->client;
}

Result<std::string> HttpFetcher::get(const std::string& url) { return get(url, {}); }

Result<std::string> HttpFetcher::get(const std::string& url, const OnChunk& on_chunk) {
  net::HttpRequest request;
  request.url = url;
  request.connect_timeout = std::chrono::seconds(15);
  request.timeout = std::chrono::minutes(10);
  std::string body;
  bool over_cap = false;
  request.on_chunk = [&](std::string_view chunk) {
    // Checked before appending: with a cap of 10 and 8 bytes held, a chunk of 2 fits and a chunk
    // of 3 is refused.
    over_cap = body.size() + chunk.size() > max_bytes_;
    if (over_cap) return false;
    body.append(chunk);
    if (on_chunk) on_chunk(chunk.size());
    return true;
  };
  auto made = client();
  if (!made) return fail("GET " + url, made.error());
  auto response = (*made)->send(request);
  if (!response) return fail("GET " + url, response.error());
  if (!response->ok()) return fail("GET " + url + ": " + response->status_line());
  if (over_cap) return fail("GET " + url + ": larger than the cap of " + std::to_string(max_bytes_) + " bytes");
  return body;
}

}  // namespace core::shell
