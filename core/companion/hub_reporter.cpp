#include "core/companion/hub_reporter.hpp"

#include <cstdlib>

#include "core/base/clock.hpp"
#include "core/base/files.hpp"
#include "core/base/log.hpp"
#include "core/base/log_throttle.hpp"
#include "core/crypto/random.hpp"
#include "core/net/client.hpp"
#include "core/net/http.hpp"

namespace core::companion {
namespace {

using core::json::Json;

// The hub's events port, where a host without one is reached.
constexpr std::string_view kHubPort = "4001";
constexpr std::chrono::seconds kTimeLimit{5};
// A server's hub requests are few; more at once would only queue on a slow hub.
constexpr std::size_t kConnections = 2;

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// "host" gets the hub's port; "host:port" and "[v6]:port" keep theirs.
std::string base_url(const std::string& host) {
  const bool has_port = host.starts_with('[') ? host.find("]:") != std::string::npos
                                              : host.find(':') != std::string::npos;
  return "https://" + host + (has_port ? "" : ":" + std::string(kHubPort));
}

}  // namespace

struct HubReporter::Impl {
  Impl(std::string app, core::net::HttpClient c, std::string url, std::string tok, std::string session)
      : source_app(std::move(app)),
        log(core::net::ascii_lower(source_app) + "-server"),
        client(std::move(c)),
        base(std::move(url)),
        token(std::move(tok)),
        session_id(std::move(session)) {}

  std::string source_app;
  core::log::Logger log;
  core::net::HttpClient client;
  std::string base;
  std::string token;
  std::string session_id;
  core::log::Throttle register_failures;
  core::log::Throttle event_failures;

  core::net::HttpRequest post(std::string path, std::string body) const {
    core::net::HttpRequest request{.method = "POST", .url = base + path};
    request.header("Content-Type", "application/json");
    request.body = std::move(body);
    request.bearer(token);
    request.timeout = kTimeLimit;
    request.connect_timeout = kTimeLimit;
    return request;
  }

  void failed(core::log::Throttle& throttle, const std::string& what) const {
    if (auto held = throttle.admit()) log.warn("[hub] {}{}", what, core::log::Throttle::held_text(*held));
  }

  // Sends in the background; the answer is only looked at for the log.
  void send(const std::shared_ptr<Impl>& self, core::net::HttpRequest request, core::log::Throttle& throttle,
            std::string what) const {
    client.send_async(std::move(request),
                      [self, &throttle, what = std::move(what)](Result<core::net::HttpResponse> answer) {
                        if (!answer) return self->failed(throttle, what + " failed: " + answer.error().message());
                        if (!answer->ok()) self->failed(throttle, what + " returned HTTP " + answer->status_line());
                      });
  }
};

std::shared_ptr<HubReporter> HubReporter::from_environment(std::string source_app) {
  const std::string host = variable("PELLMOOR_HOST");
  if (host.empty()) return nullptr;
  core::log::Logger log(core::net::ascii_lower(source_app) + "-server");
  const std::string cert_path = variable("PELLMOOR_CERT_PATH");
  auto cert = cert_path.empty() ? fail("PELLMOOR_CERT_PATH is not set") : core::files::read_file(cert_path);
  if (!cert) {
    log.warn("[hub] no hub link: cannot read the hub certificate: {}", cert.error().chain());
    return nullptr;
  }
  const std::string token = variable("PELLMOOR_TOKEN");
  if (token.empty()) {
    log.warn("[hub] no hub link: PELLMOOR_TOKEN is empty");
    return nullptr;
  }
  // Pinned: the hub's own certificate, whatever name it is reached by.
  auto client = core::net::HttpClient::create(core::net::Trust::pinned(std::move(*cert)), kConnections);
  if (!client) {
    log.warn("[hub] no hub link: {}", client.error().message());
    return nullptr;
  }
  auto session = core::crypto::uuid_v4();
  if (!session) {
    log.warn("[hub] no hub link: {}", session.error().message());
    return nullptr;
  }
  return std::make_shared<HubReporter>(std::make_shared<Impl>(std::move(source_app), std::move(*client),
                                                              base_url(host), token, std::move(*session)));
}

void HubReporter::register_client(const std::filesystem::path& client_config) const {
  auto text = core::files::read_file(client_config);
  if (!text) return impl_->failed(impl_->register_failures, "register skipped: " + text.error().chain());
  if (!core::json::try_parse(*text))
    return impl_->failed(impl_->register_failures, "register skipped: " + client_config.string() + " is not JSON");
  impl_->send(impl_, impl_->post("/agents/register", std::move(*text)), impl_->register_failures, "register");
}

void HubReporter::post_event(std::string hook_event_type, Json payload) const {
  core::json::OrderedJson body;
  body["source_app"] = impl_->source_app;
  body["session_id"] = impl_->session_id;
  body["hook_event_type"] = hook_event_type;
  body["payload"] = core::json::OrderedJson(std::move(payload));
  body["timestamp"] = core::SystemClock::instance().now_ms();
  impl_->send(impl_, impl_->post("/events", core::json::compact(body)), impl_->event_failures,
              "event " + hook_event_type);
}

}  // namespace core::companion
