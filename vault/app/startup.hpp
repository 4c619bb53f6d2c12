#pragma once
// What the vault adds to the shell's start (the setup hook): the vault opened
// in its saved location, locked; mcp.sock and canvas.sock there; the health
// server; and the place where the hub link starts.

#include <memory>

#include "core/base/error.hpp"
#include "core/net/runtime.hpp"
#include "core/shell/desktop/application.hpp"
#include "vault/app/vault_app.hpp"
#include "vault/health_server/health_server.hpp"

namespace lockmere::app {

// Runs once on the main thread before the loop. The sockets serve on
// `socket_runtime`, which must outlive the returned state; the health server
// on the application's runtime. Fails only when the vault cannot be opened:
// "No home dir" or "Failed to open vault: <error>".
core::Result<std::shared_ptr<VaultApp>> setup(core::shell::Application& app, core::net::Runtime& socket_runtime,
                                              const health_server::HealthOptions& health = {});

}  // namespace lockmere::app
