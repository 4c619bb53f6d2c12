#pragma once
// What the vault adds to the shell's start (the setup hook): the vault opened
// in its saved location, locked; the hub link (client, registration, metrics
// export, status task); mcp.sock and canvas.sock there; the health server.

#include <memory>

#include "core/base/error.hpp"
#include "core/net/runtime.hpp"
#include "core/shell/desktop/application.hpp"
#include "core/shell/events.hpp"
#include "vault/app/vault_app.hpp"
#include "vault/health_server/health_server.hpp"
#include "vault/hub_link/hub_link.hpp"

namespace lockmere::app {

// The hub link's shared state, made before the commands that hold it: its
// clients run their requests on `runtime`, which must outlive every client,
// report to `events` and register with the identity the health server made.
HubLinkState hub_link_state(core::net::Runtime& runtime, std::shared_ptr<core::shell::EventEmitter> events);

struct Started {
  std::shared_ptr<VaultApp> app;
  // Its threads stop when it goes; the program keeps it until the loop ends.
  std::unique_ptr<HubLink> hub_link;
};

// Runs once on the main thread before the loop. The sockets serve on
// `socket_runtime`, which must outlive the returned state; the health server
// on the application's runtime. Fails when the vault cannot be opened ("No
// home dir" or "Failed to open vault: <error>") or a thread of the hub link
// cannot start ("OTEL runtime: <error>").
core::Result<Started> setup(core::shell::Application& app, core::net::Runtime& socket_runtime,
                            const HubLinkState& hub_link, const HubLinkOptions& hub_options = {},
                            const health_server::HealthOptions& health = {});

}  // namespace lockmere::app
