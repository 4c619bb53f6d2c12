/*
 * Links the vault to the hub: it sets up a client from the stored configuration, registers the
 * vault, posts events and checks the hub's health. A client exists only if connect succeeded, so
 * the other methods use its context without testing it. Requests are answered through callbacks,
 * each holding a copy of the client, so the object that made the call may be gone when the answer
 * arrives. Failures are logged or passed to the caller's callback, and the interface hears of
 * traffic through the hub:tx and hub:rx events.
 */
#include "vault/hub_link/hub_client.hpp"

#include <algorithm>

#include "core/base/files.hpp"
#include "core/crypto/random.hpp"
#include "vault/hub_link/hub_config.hpp"
#include "vault/mcp/log_line.hpp"

namespace lockmere::hub {
namespace {

using core::json::OrderedJson;

void log(const std::string& line) { mcp::log_line("[lockmere/hub] " + line); }

// The host is localhost, one of the names put into the vault's certificate when it is made. The
// port is written out here and must stay equal to kHealthPort.
OrderedJson registration_body(const VaultIdentity& identity) {
  OrderedJson body;
  body["schema_version"] = 1;
  body["app"] = "Lockmere";
  body["host"] = "localhost";
  body["ports"] = OrderedJson{{"health", 5004}};
  body["cert_pem"] = identity.cert_pem;
  body["token"] = identity.token;
  body["note"] = "Lockmere vault \xE2\x80\x94 MCP secrets provider (Belmorix suite).";
  return body;
}

// The copy lets the certificate be found beside the vault's own identity; a
// failure leaves the link working.
void keep_certificate_copy(const std::string& cert_pem) {
  const auto path = hub_cert_copy_path();
  auto written = core::files::create_dirs(path.parent_path());
  // Tried only if the folder could be made; the one status then holds the first failure, so a
  // single warning covers both steps.
  if (written) written = core::files::write_secret_file(path, cert_pem);
  if (!written) log("Warning: could not persist hub cert: " + written.error().message());
}

}  // namespace

// Each precondition that is not met logs its reason and gives no client, so the vault goes on
// without a hub.
std::optional<HubClient> HubClient::connect(std::shared_ptr<const HubContext> context) {
  if (!context || !context->runtime) {
    log("No runtime for the hub's background work \xE2\x80\x94 skipping hub connection");
    return std::nullopt;
  }
  auto config = HubConfig::load();
  if (!config) {
    log("Pellmoor not configured: " + config.error().message());
    return std::nullopt;
  }
  if (config->token.empty()) {
    log("Pellmoor token is empty \xE2\x80\x94 skipping hub connection");
    return std::nullopt;
  }
  auto client = core::hub::HubClient::create({.host = config->host,
                                              .port = config->api_port,
                                              .token = config->token,
                                              .cert_pem = config->cert_pem},
                                             {.health = context->timings.health_timeout,
                                              .post_event = context->timings.post_timeout,
                                              .request = context->timings.register_timeout,
                                              .connections = kHubConnections});
  if (!client) {
    log("Failed to build TLS client: " + client.error().message());
    return std::nullopt;
  }
  // One id for each connection: copies of the client carry it along, so their events belong to the
  // same session.
  auto session = core::crypto::uuid_v4();
  if (!session) {
    log("Failed to make a session id: " + session.error().message());
    return std::nullopt;
  }
  // Left until no step can fail any more, so an attempt that yields no client writes no copy.
  keep_certificate_copy(config->cert_pem);
  return HubClient(std::move(context), std::move(*client), std::move(*session));
}

void HubClient::emit(std::string_view event) const {
  // The event sink is optional; without one the notice is dropped.
  if (context_->events) context_->events->emit(event, nullptr);
}

void HubClient::register_with_hub() const {
  context_->runtime->post_after(context_->timings.register_delay, [self = *this] {
    // Looked up when the delay is over, not when registration was asked for, so an identity
    // created in the meantime is found.
    auto identity = self.context_->identity ? self.context_->identity() : std::nullopt;
    if (!identity) return log("No Lockmere identity yet \xE2\x80\x94 skipping registration");
    self.hub_.register_agent(registration_body(*identity), [self](core::hub::HubClient::Answer answer) {
      if (!answer) return log("Register failed: " + answer.error().message());
      // An answer can still be a refusal, so the status is tested apart from the failed request;
      // only a success is announced.
      if (!answer->ok()) return log("Register returned HTTP " + answer->status_line());
      log("Registered with Pellmoor");
      self.emit("hub:tx");
    });
  });
}

void HubClient::post_event(std::string hook_event_type, core::json::Json payload) const {
  const core::hub::Event event{.source_app = "Lockmere",
                               .session_id = session_id_,
                               .hook_event_type = hook_event_type,
                               .payload = std::move(payload),
                               .timestamp = std::max<std::int64_t>(0, context_->clock->now_ms())};
  // The type can be moved into the callback because the event above took its own copy.
  hub_.post_event(event, [self = *this, type = std::move(hook_event_type)](core::hub::HubClient::Answer answer) {
    if (!answer) return log("post_event(" + type + ") failed: " + answer.error().message());
    self.emit("hub:tx");
  });
}

void HubClient::check_health(std::function<void(core::Status)> done) const {
  hub_.health([self = *this, done = std::move(done)](core::hub::HubClient::Answer answer) {
    if (!answer) {
      // The URL is built and the message logged before the error is moved into the result on the
      // way out.
      const std::string url = self.base_url() + "/health";
      log("health check failed (" + url + "): " + answer.error().message());
      return done(std::unexpected(std::move(answer.error())));
    }
    // A hub that answers with an error status is a failure for the caller, without a log line here
    // and without hub:rx.
    if (!answer->ok()) return done(core::fail("HTTP " + answer->status_line()));
    self.emit("hub:rx");
    done({});
  });
}

}  // namespace lockmere::hub
