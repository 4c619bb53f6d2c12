/*
 * Reaches the companion server over HTTPS on localhost and turns its replies into JSON. A caller
 * builds a request with server_request() and passes it to call(), which makes a new client for
 * that one exchange and hands both to json_answer(). Building the client reads the certificate
 * file, so call() fails before anything is sent when that file cannot be read.
 */
#include "sidecar-kit/api_client.hpp"

#include "sidecar-kit/config.hpp"
#include "sidecar-kit/json_answer.hpp"
#include "sidecar-kit/os_text.hpp"
#include "sidecar-kit/tls.hpp"

namespace sidecar_kit::api {

core::Result<core::net::HttpClient> api_client(const Profile& profile) {
  auto pem = read_whole_file(tls::cert_path(profile));
  if (!pem) return std::unexpected(std::move(pem.error()));
  // The test looks for the PEM marker anywhere in the text, so leading comments or other lines
  // before the block do no harm.
  auto trust = pem->find("-----BEGIN") == std::string::npos ? core::net::Trust::system_roots()
                                                              : core::net::Trust::extra_roots(std::move(*pem));
  auto client = core::net::HttpClient::create(std::move(trust));
  if (!client) return core::fail(std::string(kBuilderError), std::move(client.error()));
  return std::move(*client);
}

std::string server_url(const Profile& profile, std::string_view path_and_query) {
  return "https://localhost:" + std::to_string(config::get_port(profile)) + std::string(path_and_query);
}

core::net::HttpRequest server_request(const Profile& profile, std::string method, std::string_view path_and_query,
                                      std::chrono::milliseconds timeout) {
  core::net::HttpRequest request;
  request.method = std::move(method);
  request.url = server_url(profile, path_and_query);
  request.header("Authorization", "Bearer " + tls::get_token(profile));
  request.timeout = timeout;
  request.max_reply_bytes = kReplyCap;
  return request;
}

core::Result<core::json::OrderedJson> call(const Profile& profile, const core::net::HttpRequest& request) {
  auto client = api_client(profile);
  if (!client) return std::unexpected(std::move(client.error()));
  return json_answer(*client, request);
}

core::Result<core::json::OrderedJson> get_health(const Profile& profile) {
  // Built by hand rather than by server_request(), which would add the Authorization header. The
  // method and the reply limit keep the request type's own defaults.
  core::net::HttpRequest request;
  request.url = server_url(profile, "/health");
  request.timeout = profile.health_timeout;
  return call(profile, request);
}

}  // namespace sidecar_kit::api
