/*
 * Carries out the link commands, which change or describe the connection without waiting for the
 * hub. Configuring and reimporting both put a new client in place before restarting the relay on
 * the same configuration; disconnecting empties both slots. The remaining functions only read the
 * state or build a path.
 */
#include "canvas/hub_link/hub_commands.hpp"
#include "canvas/hub_link/registration.hpp"

namespace tessaly::hub {

using core::json::Json;

core::Status hub_configure(HubLinkShared& link, HubConfig config) {
  // Only the certificate is examined; whether the hub answers shows later.
  auto client = HubClient::create(config.host, config.ports.api, config.cert_pem, config.token, link.context.timeouts);
  // Nothing has been changed yet, so a refused certificate leaves the saved copy, the client and
  // the relay as they were.
  if (!client) return std::unexpected(std::move(client.error()));
  // A copy that cannot be saved only costs the next launch its connection.
  if (auto dir = link.context.data_dir()) (void)save_hub_config(*dir, config);
  auto shared = std::make_shared<const HubClient>(std::move(*client));
  post_canvas_event(*shared, "tessaly.hub.connected", {{"host", config.host}, {"port", config.ports.api}});
  link.hub.replace(shared);
  link.restart_relay(config);
  return {};
}

void hub_disconnect(HubLinkShared& link) {
  // The client taken out of the slot sends the farewell event, as the slot itself is already
  // empty.
  if (auto previous = link.hub.replace(nullptr))
    post_canvas_event(*previous, "tessaly.hub.disconnected", Json::object());
  link.relay.replace(nullptr);
  if (auto dir = link.context.data_dir()) {
    std::error_code ignored;
    // Removes only the canvas's own copy; a record written by the hub stays and can be found again
    // by hub_reimport. The error_code overload keeps a failed removal from throwing.
    std::filesystem::remove(*dir / "hub_config.json", ignored);
  }
}

core::Status hub_reimport(HubLinkShared& link) {
  auto dir = link.context.data_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  auto config = load_hub_config(*dir);
  if (!config) return core::fail("No hub config found");
  auto client = link.connect(*config);
  if (!client) return std::unexpected(std::move(client.error()));
  link.restart_relay(*config);
  return {};
}

core::Result<std::string> hub_host(const HubState& state) {
  auto client = state.get();
  if (!client) return core::fail("not configured");
  return client->host_port();
}

// Never a character of the token, nor its length.
core::Result<std::string> hub_token_preview(const HubState& state) {
  if (!state.get()) return core::fail("not configured");
  std::string bullets;
  // Eight bullets of three UTF-8 bytes each, 24 bytes whatever the token is.
  for (int i = 0; i < 8; ++i) bullets += "\xE2\x80\xA2";
  return bullets;
}

core::Result<std::filesystem::path> hub_cert_path(const HubLinkShared& link) {
  auto dir = link.context.data_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  // The path is only put together; whether the file exists is not checked.
  return *dir / "tls" / "pellmoor.crt";
}

}  // namespace tessaly::hub
