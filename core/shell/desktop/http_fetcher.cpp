#include "core/shell/desktop/http_fetcher.hpp"

namespace core::shell {

Result<HttpFetcher> HttpFetcher::create(net::Trust trust) {
  auto client = net::HttpClient::create(std::move(trust));
  if (!client) return std::unexpected(client.error());
  return HttpFetcher(std::move(*client));
}

Result<std::string> HttpFetcher::get(const std::string& url) { return get(url, {}); }

Result<std::string> HttpFetcher::get(const std::string& url, const OnChunk& on_chunk) {
  net::HttpRequest request;
  request.url = url;
  request.connect_timeout = std::chrono::seconds(15);
  request.timeout = std::chrono::minutes(10);
  std::string body;
  request.on_chunk = [&](std::string_view chunk) {
    body.append(chunk);
    if (on_chunk) on_chunk(chunk.size());
    return true;
  };
  auto response = client_.send(request);
  if (!response) return fail("GET " + url, response.error());
  if (!response->ok()) return fail("GET " + url + ": " + response->status_line());
  return body;
}

}  // namespace core::shell
