#include "memory/links.hpp"

#include <chrono>
#include <optional>

#include "core/base/files.hpp"
#include "core/hub/hub_client.hpp"
#include "core/net/client.hpp"
#include "memory/config.hpp"
#include "sidecar-kit/config.hpp"

namespace neurovel::links {
namespace {

using core::json::Json;

constexpr auto kProbeTimeout = std::chrono::seconds(3);

struct Keys {
  const char* host;
  const char* cert_path;
  const char* token;
};

Keys keys_of(Link link) {
  if (link == Link::pellmoor) return {"pellmoor_host", "pellmoor_cert_path", "pellmoor_token"};
  return {"graphwick_host", "graphwick_cert_path", "graphwick_token"};
}

bool healthy(const std::string& url, core::net::Trust trust) {
  auto client = core::net::HttpClient::create(std::move(trust));
  if (!client) return false;
  core::net::HttpRequest request;
  request.url = url;
  request.timeout = kProbeTimeout;
  auto answer = client->send(request);
  return answer && answer->ok();
}

}  // namespace

core::Status save(Link link, const Restart& restart, const std::string& host, const std::string& cert_path,
                  const std::string& token) {
  const Keys k = keys_of(link);
  auto written = neurovel::config::update([&](Json& file) {
    file[k.host] = host;
    file[k.cert_path] = cert_path;
    if (!token.empty()) file[k.token] = token;
  });
  if (!written) return written;
  return restart();
}

core::Status clear(Link link, const Restart& restart) {
  const Keys k = keys_of(link);
  auto written = neurovel::config::update([&](Json& file) {
    for (const char* key : {k.host, k.cert_path, k.token}) file.erase(key);
  });
  if (!written) return written;
  return restart();
}

bool check_pellmoor_health() {
  const auto& profile = neurovel::config::profile();
  core::hub::Link link;
  if (auto stored = sidecar_kit::config::get_pellmoor_host(profile)) {
    link.host = *stored;
    if (auto path = sidecar_kit::config::get_pellmoor_cert_path(profile))
      if (auto text = core::files::read_file(*path)) link.cert_pem = std::move(*text);
  } else if (auto detected = sidecar_kit::config::auto_detect_pellmoor(profile)) {
    link.host = detected->host;
    link.cert_pem = std::move(detected->cert_pem);
  } else {
    return false;
  }
  if (link.cert_pem && link.cert_pem->empty()) link.cert_pem.reset();
  auto hub = core::hub::HubClient::create(std::move(link),
                                          {.health = kProbeTimeout, .reply_cap = core::net::kDefaultReplyCap});
  if (!hub) return false;
  auto answer = hub->health();
  return answer && answer->ok();
}

bool check_graphwick_health() {
  auto host = neurovel::config::get_graphwick_host();
  if (!host) return false;
  while (!host->empty() && host->back() == '/') host->pop_back();
  core::net::Trust trust = core::net::Trust::system_roots();
  if (auto path = neurovel::config::get_graphwick_cert_path()) {
    auto pem = core::files::read_file(*path);
    if (!pem) return false;
    trust = core::net::Trust::extra_roots(std::move(*pem));
  }
  return healthy(*host + "/health", std::move(trust));
}

}  // namespace neurovel::links
