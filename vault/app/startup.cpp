#include "vault/app/startup.hpp"

#include "vault/app/app_context.hpp"
#include "vault/app/hub_reports.hpp"
#include "vault/health_server/identity.hpp"
#include "vault/lib/location.hpp"
#include "vault/mcp/log_line.hpp"

namespace lockmere::app {

HubLinkState hub_link_state(core::net::Runtime& runtime, std::shared_ptr<core::shell::EventEmitter> events) {
  auto context = std::make_shared<hub::HubContext>();
  context->events = std::move(events);
  context->runtime = &runtime;
  // Read at each registration: the health server makes the identity after
  // the link has started.
  context->identity = []() -> std::optional<hub::VaultIdentity> {
    auto identity = health_server::get_identity();
    if (!identity) return std::nullopt;
    return hub::VaultIdentity{std::move(identity->cert_pem), std::move(identity->token)};
  };
  HubLinkState state;
  state.context = std::move(context);
  return state;
}

core::Result<Started> setup(core::shell::Application& app, core::net::Runtime& socket_runtime,
                            const HubLinkState& hub_link, const HubLinkOptions& hub_options,
                            const health_server::HealthOptions& health) {
  auto dir = read_vault_path();
  if (!dir) return std::unexpected(dir.error());
  auto manager = VaultManager::open(*dir);
  if (!manager) return core::fail("Failed to open vault: " + manager.error().display());
  auto vault = std::make_shared<SharedVault>(std::move(*manager));

  // The status task's first report is an interval away, so starting it here
  // with the client and the export leaves the sockets and the health server
  // serving before it says anything.
  auto link = start_hub_link(hub_link, vault, hub_options);
  if (!link) return std::unexpected(std::move(link.error()));

  // The window effect behind the transparent window has no counterpart
  // here; without a window on screen (headless) there is no effect to miss.
  if (!app.headless() && app.window(kMainWindow))
    mcp::log_line("[lockmere] vibrancy unavailable (macOS version mismatch?): the effect is only supported on macOS");

  auto sockets = std::make_shared<VaultSockets>(socket_runtime, vault);
  sockets->serve_in(*dir);
  app.runtime().post([&runtime = app.runtime(), health] {
    // The listener runs with the runtime; a failure has been logged.
    (void)health_server::start(runtime, health);
  });
  auto reports = std::make_shared<HubReports>(hub_link);
  return Started{std::make_shared<VaultApp>(VaultApp{std::move(vault), std::move(sockets), std::move(reports)}),
                 std::move(*link)};
}

}  // namespace lockmere::app
