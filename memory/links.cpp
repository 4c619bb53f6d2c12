/*
 * Stores, removes and probes the memory server's links. save() and clear() take the same path:
 * keys_of() picks the link's three keys, one config update changes them together, and the restart
 * runs only once that write has succeeded. The probes change nothing and reduce every outcome to
 * true or false.
 */
#include "memory/links.hpp"

#include <chrono>

#include "core/base/files.hpp"
#include "core/hub/client_config.hpp"
#include "core/net/client.hpp"
#include "memory/config.hpp"
#include "sidecar-kit/hub_link.hpp"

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

// A client that cannot be built, a failed send and an answer that is not ok all give false.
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
  if (link == Link::pellmoor)
    if (auto usable = core::hub::check_manual_link(host, cert_path); !usable) return usable;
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
    // Erasing a key that is not there does nothing, so clearing a link twice still writes and
    // restarts.
    for (const char* key : {k.host, k.cert_path, k.token}) file.erase(key);
  });
  if (!written) return written;
  return restart();
}

bool check_pellmoor_health() { return sidecar_kit::hub_link::check_pellmoor_health(neurovel::config::profile()); }

bool check_graphwick_health() {
  auto host = neurovel::config::get_graphwick_host();
  if (!host) return false;
  while (!host->empty() && host->back() == '/') host->pop_back();
  // The system's roots stand alone unless a certificate path is stored.
  core::net::Trust trust = core::net::Trust::system_roots();
  if (auto path = neurovel::config::get_graphwick_cert_path()) {
    auto pem = core::files::read_file(*path);
    if (!pem) return false;
    trust = core::net::Trust::extra_roots(std::move(*pem));
  }
  // The stored host must carry its own scheme, as none is added. Its trailing slashes are gone by
  // now, so "h//" gives "h/health".
  return healthy(*host + "/health", std::move(trust));
}

}  // namespace neurovel::links
