/*
 * Turns the hub's JSON description into a client and posts events with it. from_config_file reads
 * the file, parse_audit_config picks out the members it needs, and create builds an HTTP client
 * that trusts the given certificate; the first step to fail ends the chain with an error. After
 * that, post_audit builds a request from the stored URL and token and hands it over without
 * waiting.
 */
#include "canvas/terminal_audit/audit_client.hpp"

#include <utility>

#include "canvas/hub_link/hub_cert.hpp"
#include "core/base/files.hpp"
#include "core/base/paths.hpp"

namespace tessaly::terminal_audit {

using core::json::Json;

core::Result<AuditConfig> parse_audit_config(std::string_view text) {
  auto doc = core::json::try_parse(text);
  if (!doc || !doc->is_object()) return core::fail("audit client config is not a JSON object");
  AuditConfig config;
  const std::pair<const char*, std::string*> members[] = {
      {"host", &config.host}, {"cert_pem", &config.cert_pem}, {"token", &config.token}};
  // Checked in this order, so a file lacking both host and token is reported for host.
  for (const auto& [key, value] : members) {
    auto text_value = core::json::string_member(*doc, key);
    if (!text_value) return core::fail(std::string("audit client config: ") + key + " is not text");
    *value = std::move(*text_value);
  }
  // The port is optional, unlike the members above: 5001 is taken, while "5001" as text, -1 or a
  // missing ports object leaves the default 4002 without an error.
  if (const auto ports = doc->find("ports"); ports != doc->end() && ports->is_object())
    if (const auto audit = ports->find("audit"); audit != ports->end() && audit->is_number_unsigned())
      config.port = audit->get<std::uint64_t>();
  return config;
}

core::Result<AuditClient> AuditClient::create(const AuditConfig& config, AuditClientOptions options) {
  auto cert = hub::read_hub_cert(config.cert_pem);
  if (!cert) return std::unexpected(std::move(cert.error()));
  auto client = core::net::HttpClient::create(core::net::Trust::pinned(std::move(*cert)));
  if (!client) return core::fail("build audit HTTP client", std::move(client.error()));
  return AuditClient(std::move(*client), "https://" + config.host + ":" + std::to_string(config.port) + "/audit/events",
                     config.token, options);
}

core::Result<AuditClient> AuditClient::from_config_file(AuditClientOptions options) {
  const auto support = core::paths::app_support_dir();
  if (!support) return core::fail("no per-user data directory");
  const auto path = *support / "pellmoor" / "tls" / "audit_client_config.json";
  const auto text = core::files::read_file(path);
  if (!text) return core::fail("read " + path.string(), text.error());
  const auto config = parse_audit_config(*text);
  if (!config) return std::unexpected(config.error());
  return create(*config, options);
}

void AuditClient::post_audit(std::string_view source_app, std::string_view session_id, std::string_view event_type,
                             Json payload, Done done) const {
  core::json::OrderedJson body;
  body["source_app"] = source_app;
  body["session_id"] = session_id;
  body["event_type"] = event_type;
  body["payload"] = core::json::OrderedJson(std::move(payload));
  core::net::HttpRequest request;
  request.method = "POST";
  request.url = url_;
  request.bearer(token_).header("Content-Type", "application/json");
  request.body = core::json::compact(body);
  request.timeout = options_.post_time_limit;
  // Success and failure both land here and the result goes unread, so a caller waiting on done is
  // released after a failure too. An empty done has to be skipped, since calling an empty
  // std::function throws.
  client_.send_async(std::move(request), [done = std::move(done)](core::Result<core::net::HttpResponse>) {
    if (done) done();
  });
}

}  // namespace tessaly::terminal_audit
