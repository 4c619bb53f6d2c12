/*
 * Reads the hub link from the environment once, then sends registrations and events through one
 * shared client. Building a reporter gives null when a needed part is missing or fails, so a
 * caller has to test the pointer before use. Both kinds of request hand the client a callback that
 * only looks for a failure to log; it holds the shared state, which therefore outlives the
 * reporter while a callback is pending.
 */
#include "core/companion/hub_reporter.hpp"

#include <charconv>
#include <cstdlib>
#include <utility>

#include "core/base/clock.hpp"
#include "core/base/files.hpp"
#include "core/base/log.hpp"
#include "core/base/log_throttle.hpp"
#include "core/crypto/random.hpp"
#include "core/hub/hub_client.hpp"
#include "core/net/http.hpp"

namespace core::companion {
namespace {

using core::json::Json;

constexpr std::chrono::seconds kTimeLimit{5};
// A server's hub requests are few; more at once would only queue on a slow hub.
constexpr std::size_t kConnections = 2;

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// "host" gets the hub's events port; "host:port" and "[v6]:port" keep theirs.
std::pair<std::string, std::uint16_t> host_and_port(const std::string& host) {
  std::size_t colon = host.rfind(':');
  if (host.starts_with('[')) {
    // An IPv6 address is full of colons, so only one right after the closing bracket starts a
    // port: [::1]:8443 gives [::1] and 8443, while [::1] alone takes the default port.
    const auto close = host.find("]:");
    colon = close == std::string::npos ? std::string::npos : close + 1;
  }
  if (colon == std::string::npos) return {host, core::hub::kEventsPort};
  const std::string digits = host.substr(colon + 1);
  unsigned port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // The range is checked before the cast to 16 bits below, which would turn 65537 into 1.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port > 65535)
    return {host, core::hub::kEventsPort};
  return {host.substr(0, colon), static_cast<std::uint16_t>(port)};
}

}  // namespace

struct HubReporter::Impl {
  Impl(std::string app, core::hub::HubClient c, std::string session)
      : source_app(std::move(app)),
        log(core::net::ascii_lower(source_app) + "-server"),
        hub(std::move(c)),
        session_id(std::move(session)) {}

  // Declared before log, whose initialiser reads it: members are built in declaration order, and
  // app is already moved from by then.
  std::string source_app;
  core::log::Logger log;
  core::hub::HubClient hub;
  std::string session_id;
  // One throttle per kind of request, so that a run of failed events cannot hold back the report
  // of a failed registration.
  core::log::Throttle register_failures;
  core::log::Throttle event_failures;

  void failed(core::log::Throttle& throttle, const std::string& what) const {
    if (auto held = throttle.admit()) log.warn("[hub] {}{}", what, core::log::Throttle::held_text(*held));
  }

  // The answer is only looked at for the log.
  static core::hub::HubClient::AnswerDone logged(const std::shared_ptr<Impl>& self, core::log::Throttle& throttle,
                                                 std::string what) {
    // The throttle is a reference into the Impl that self keeps alive, so it stays valid however
    // late the answer comes.
    return [self, &throttle, what = std::move(what)](core::hub::HubClient::Answer answer) {
      if (!answer) return self->failed(throttle, what + " failed: " + answer.error().message());
      if (!answer->ok()) self->failed(throttle, what + " returned HTTP " + answer->status_line());
    };
  }
};

std::shared_ptr<HubReporter> HubReporter::from_environment(std::string source_app) {
  const std::string host = variable("PELLMOOR_HOST");
  if (host.empty()) return nullptr;
  core::log::Logger log(core::net::ascii_lower(source_app) + "-server");
  const std::string cert_path = variable("PELLMOOR_CERT_PATH");
  // A missing path becomes the same kind of failure as an unreadable file, so one check below
  // covers both.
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
  auto [name, port] = host_and_port(host);
  auto client = core::hub::HubClient::create(
      {.host = std::move(name), .port = port, .token = token, .cert_pem = std::move(*cert)},
      {.health = kTimeLimit, .post_event = kTimeLimit, .request = kTimeLimit, .connections = kConnections});
  if (!client) {
    log.warn("[hub] no hub link: {}", client.error().message());
    return nullptr;
  }
  // Drawn once per reporter, so all its events carry the same session id.
  auto session = core::crypto::uuid_v4();
  if (!session) {
    log.warn("[hub] no hub link: {}", session.error().message());
    return nullptr;
  }
  return std::make_shared<HubReporter>(
      std::make_shared<Impl>(std::move(source_app), std::move(*client), std::move(*session)));
}

void HubReporter::register_client(const std::filesystem::path& client_config) const {
  auto text = core::files::read_file(client_config);
  if (!text) return impl_->failed(impl_->register_failures, "register skipped: " + text.error().chain());
  // With exceptions turned off, bad JSON comes back as a discarded value, tested next, rather than
  // thrown.
  auto record = core::json::OrderedJson::parse(*text, nullptr, false);
  if (record.is_discarded())
    return impl_->failed(impl_->register_failures, "register skipped: " + client_config.string() + " is not JSON");
  impl_->hub.register_agent(record, Impl::logged(impl_, impl_->register_failures, "register"));
}

void HubReporter::post_event(std::string hook_event_type, Json payload) const {
  // The type is copied here, not moved, because the log label below still needs it; the timestamp
  // is taken at the call, before the event is handed to the client.
  const core::hub::Event event{.source_app = impl_->source_app,
                               .session_id = impl_->session_id,
                               .hook_event_type = hook_event_type,
                               .payload = std::move(payload),
                               .timestamp = core::SystemClock::instance().now_ms()};
  impl_->hub.post_event(event, Impl::logged(impl_, impl_->event_failures, "event " + hook_event_type));
}

}  // namespace core::companion
