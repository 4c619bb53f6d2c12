#include "vault/app/startup.hpp"

#include "vault/app/app_context.hpp"
#include "vault/lib/location.hpp"
#include "vault/mcp/log_line.hpp"

namespace lockmere::app {

core::Result<std::shared_ptr<VaultApp>> setup(core::shell::Application& app, core::net::Runtime& socket_runtime,
                                              const health_server::HealthOptions& health) {
  auto dir = read_vault_path();
  if (!dir) return std::unexpected(dir.error());
  auto manager = VaultManager::open(*dir);
  if (!manager) return core::fail("Failed to open vault: " + manager.error().display());
  auto vault = std::make_shared<SharedVault>(std::move(*manager));

  // HUB LINK: the hub client (connected and registered at once), the
  // "lockmere-otel" metrics export and the 30 s status task start here,
  // given `vault`; the hub link's reports replace these, so that the
  // commands' counters, gauges and hub events reach it.
  std::shared_ptr<ChangeReports> reports = std::make_shared<NoReports>();

  // The window effect behind the transparent window has no counterpart here.
  if (app.window(kMainWindow))
    mcp::log_line("[lockmere] vibrancy unavailable (macOS version mismatch?): the effect is only supported on macOS");

  auto sockets = std::make_shared<VaultSockets>(socket_runtime, vault);
  sockets->serve_in(*dir);
  app.runtime().post([&runtime = app.runtime(), health] {
    // The listener runs with the runtime; a failure has been logged.
    (void)health_server::start(runtime, health);
  });
  return std::make_shared<VaultApp>(VaultApp{std::move(vault), std::move(sockets), std::move(reports)});
}

}  // namespace lockmere::app
