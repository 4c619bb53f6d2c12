/*
 * Builds and sends what the canvas tells the hub about itself. announce_start posts the start
 * event and, once that request has ended, reads the client configuration and registers with the
 * body made by registration_body.
 */
#include "canvas/hub_link/registration.hpp"

#include "core/base/files.hpp"

namespace tessaly::hub {

using core::json::Json;

Json registration_body(std::string_view own_client_config) {
  Json body = {{"app", kSourceApp}};
  // The last argument turns off exceptions, so bad text gives a discarded value.
  auto doc = Json::parse(own_client_config, nullptr, false);
  if (doc.is_discarded()) return body;
  auto text = [&](const char* key, const char* fallback) {
    // Valid JSON that is not an object, such as [1], yields every fallback instead of `app` alone.
    auto it = doc.is_object() ? doc.find(key) : doc.end();
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
  };
  // Stays 4000 unless ports.api is an unsigned number; -1 or "4100" is passed over.
  std::uint64_t api = 4000;
  if (doc.is_object())
    if (auto ports = doc.find("ports"); ports != doc.end() && ports->is_object())
      if (auto it = ports->find("api"); it != ports->end() && it->is_number_unsigned()) api = it->get<std::uint64_t>();
  body["host"] = text("host", "localhost");
  body["ports"] = {{"api", api}};
  body["cert_pem"] = text("cert_pem", "");
  body["token"] = text("token", "");
  return body;
}

void post_canvas_event(const HubClient& client, std::string_view type, Json payload) {
  client.post_event(kSourceApp, kSessionId, type, std::move(payload));
}

void announce_start(std::shared_ptr<const HubClient> client, std::string version,
                    std::filesystem::path own_client_config) {
  // Taken before the lambda's capture moves `client` away, so the call does not go through an
  // emptied pointer.
  const HubClient& hub = *client;
  hub.post_event(kSourceApp, kSessionId, "tessaly.app.start", {{"version", std::move(version)}},
                 [client = std::move(client), path = std::move(own_client_config)] {
                   // An unreadable file becomes empty text, which is not JSON, so the body sent is
                   // {"app": "Tessaly"}.
                   auto text = core::files::read_file(path);
                   client->register_with_hub(registration_body(text ? *text : std::string()));
                 });
}

}  // namespace tessaly::hub
