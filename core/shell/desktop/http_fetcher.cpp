#include "core/shell/desktop/http_fetcher.hpp"

namespace core::shell {

Result<HttpFetcher> HttpFetcher::create(net::Trust trust, std::size_t max_bytes) {
  auto client = net::HttpClient::create(std::move(trust));
  if (!client) return std::unexpected(client.error());
  return HttpFetcher(std::move(*client), max_bytes);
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
    over_cap = body.size() + chunk.size() > max_bytes_;
    if (over_cap) return false;
    body.append(chunk);
    if (on_chunk) on_chunk(chunk.size());
    return true;
  };
  auto response = client_.send(request);
  if (!response) return fail("GET " + url, response.error());
  if (!response->ok()) return fail("GET " + url + ": " + response->status_line());
  if (over_cap) return fail("GET " + url + ": larger than the cap of " + std::to_string(max_bytes_) + " bytes");
  return body;
}

}  // namespace core::shell
