#include "canvas/terminal_audit/audit_client.hpp"

#include "canvas/hub_link/hub_cert.hpp"
#include "core/base/files.hpp"
#include "core/base/paths.hpp"

namespace tessaly::terminal_audit {

using core::json::Json;

std::optional<AuditConfig> parse_audit_config(std::string_view text) {
  auto doc = core::json::try_parse(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  const auto host = doc->find("host");
  const auto cert = doc->find("cert_pem");
  const auto token = doc->find("token");
  for (auto it : {host, cert, token})
    if (it == doc->end() || !it->is_string()) return std::nullopt;
  AuditConfig config{.host = host->get<std::string>(),
                     .cert_pem = cert->get<std::string>(),
                     .token = token->get<std::string>()};
  if (const auto ports = doc->find("ports"); ports != doc->end() && ports->is_object())
    if (const auto audit = ports->find("audit"); audit != ports->end() && audit->is_number_unsigned())
      config.port = audit->get<std::uint64_t>();
  return config;
}

std::optional<AuditClient> AuditClient::create(const AuditConfig& config, AuditClientOptions options) {
  auto cert = hub::read_hub_cert(config.cert_pem);
  if (!cert) return std::nullopt;
  auto client = core::net::HttpClient::create(core::net::Trust::pinned(std::move(*cert)));
  if (!client) return std::nullopt;
  return AuditClient(std::move(*client), "https://" + config.host + ":" + std::to_string(config.port) + "/audit/events",
                     config.token, options);
}

std::optional<AuditClient> AuditClient::from_config_file(AuditClientOptions options) {
  const auto support = core::paths::app_support_dir();
  if (!support) return std::nullopt;
  const auto text = core::files::read_file(*support / "pellmoor" / "tls" / "audit_client_config.json");
  if (!text) return std::nullopt;
  const auto config = parse_audit_config(*text);
  if (!config) return std::nullopt;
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
  client_.send_async(std::move(request), [done = std::move(done)](core::Result<core::net::HttpResponse>) {
    if (done) done();
  });
}

}  // namespace tessaly::terminal_audit
