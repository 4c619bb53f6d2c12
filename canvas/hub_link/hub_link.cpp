/*
 * Brings the hub link up at start-up and holds the two steps that the link commands reuse: connect
 * fills the client slot, restart_relay the relay slot. start_hub_link runs them in that order on
 * one configuration, then announces the canvas through the new client.
 */
#include "canvas/hub_link/hub_link.hpp"

#include <cstdio>

#include "canvas/hub_link/registration.hpp"

namespace tessaly::hub {
namespace {

void print_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  // Flushed at once, since standard output may be buffered when it is not a terminal.
  std::fflush(stdout);
}

}  // namespace

core::Result<std::shared_ptr<const HubClient>> HubLinkShared::connect(const HubConfig& config) {
  auto client = HubClient::create(config.host, config.ports.api, config.cert_pem, config.token, context.timeouts);
  // Returning before the replace leaves the current client in its slot when the new configuration
  // is refused.
  if (!client) return std::unexpected(std::move(client.error()));
  auto shared = std::make_shared<const HubClient>(std::move(*client));
  hub.replace(shared);
  return shared;
}

void HubLinkShared::restart_relay(const HubConfig& config) {
  auto relay =
      StreamRelay::spawn(context.events, {config.host, config.ports.api, config.token, config.cert_pem}, context.relay);
  if (!relay) {
    std::fputs(("[tessaly] " + relay.error().message() + "\n").c_str(), stderr);
    // Emptying the slot also stops a relay still running on the previous configuration.
    return this->relay.replace(nullptr);
  }
  this->relay.replace(std::move(*relay));
}

std::unique_ptr<HubLink> start_hub_link(HubLinkContext context) {
  auto link = std::make_unique<HubLink>(std::move(context));
  start_hub_link(*link);
  return link;
}

void start_hub_link(const HubLink& link) {
  HubLinkShared& shared = *link.shared();
  auto data_dir = shared.context.data_dir();
  // Without a data directory load_hub_config is not called at all. A config therefore implies a
  // resolved directory, which the dereference of `data_dir` at the end relies on.
  auto config = data_dir ? load_hub_config(*data_dir) : std::nullopt;
  if (!config) {
    print_line("[tessaly] No client_config.json found \xE2\x80\x94 GWK cards will show disconnected");
    return;
  }
  auto client = shared.connect(*config);
  if (!client) return;
  print_line("[tessaly] Pellmoor client ready (" + (*client)->host_port() + ")");
  shared.restart_relay(*config);
  print_line("[tessaly] Pellmoor WebSocket relay started");
  announce_start(*client, shared.context.version, *data_dir / "tls" / "client_config.json");
}

}  // namespace tessaly::hub
