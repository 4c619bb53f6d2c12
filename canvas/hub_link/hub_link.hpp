#pragma once
// The canvas's link to the hub as one owner: the client slot, the relay slot
// and what the link commands need to replace both. Starting it runs the
// hub-link steps of the canvas's start-up; destroying it stops the relay.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "canvas/hub_link/hub_client.hpp"
#include "canvas/hub_link/hub_config.hpp"
#include "canvas/hub_link/hub_state.hpp"
#include "canvas/hub_link/relay_state.hpp"
#include "canvas/hub_link/stream_relay.hpp"
#include "core/base/error.hpp"
#include "core/shell/commands.hpp"
#include "core/shell/events.hpp"

namespace tessaly::hub {

struct HubLinkContext {
  // Where the relay's interface events go.
  std::shared_ptr<core::shell::EventEmitter> events;
  // The canvas's data directory, or why it cannot be resolved.
  std::function<core::Result<std::filesystem::path>()> data_dir;
  std::string version = "1.0.12";
  HubTimeouts timeouts;
  RelayOptions relay;
};

// What the link commands share with the owner.
struct HubLinkShared {
  HubLinkContext context;
  HubState hub;
  WsRelayState relay;

  // A relay on `config`, handed to the relay slot (which aborts the one
  // before). A relay that cannot start leaves the slot empty, said on
  // standard error.
  void restart_relay(const HubConfig& config);
  // A client from `config`, in place of the current one.
  core::Result<std::shared_ptr<const HubClient>> connect(const HubConfig& config);
};

class HubLink {
 public:
  explicit HubLink(HubLinkContext context) : shared_(std::make_shared<HubLinkShared>(std::move(context))) {}
  // The relay stops (and no command starts one again); requests under way
  // end within their time limits.
  ~HubLink() { shared_->relay.close(); }
  HubLink(const HubLink&) = delete;
  HubLink& operator=(const HubLink&) = delete;

  const std::shared_ptr<HubLinkShared>& shared() const { return shared_; }

 private:
  std::shared_ptr<HubLinkShared> shared_;
};

// The start-up steps: discovery; without a usable record the line "[tessaly]
// No client_config.json found — GWK cards will show disconnected" and
// nothing else. With one: the client ("[tessaly] Pellmoor client ready
// (<host>:<port>)"), the relay ("[tessaly] Pellmoor WebSocket relay
// started") and the start-up announcement. A certificate that cannot be
// read ends the steps silently. Never fails.
std::unique_ptr<HubLink> start_hub_link(HubLinkContext context);
// The same steps on a link made beforehand, so that its commands could be
// registered before there was anything to start.
void start_hub_link(const HubLink& link);

// The 23 hub, Drovel and Gitea commands on this link, as tasks.
core::Status register_hub_link_commands(core::shell::CommandRegistry& registry, const HubLink& link);

}  // namespace tessaly::hub
