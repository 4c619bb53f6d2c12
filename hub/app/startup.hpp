#pragma once
// What the hub adds to the shell's start: the tray and the background work
// (setup hook): servers, retention, and a close button that only hides the console window.

#include <filesystem>

#include "core/base/error.hpp"
#include "core/shell/desktop/application.hpp"
#include "hub/server/server.hpp"
#include "hub/server/tls.hpp"

namespace pellmoor {

// Runs once on the main thread before the loop: the tray menu and icon, the
// three servers and the daily retention purge over `data_dir`, on the
// application's runtime. A tray that cannot be built fails the start; a
// server that cannot start is logged and the others go on.
core::Status setup(core::shell::Application& app, const std::filesystem::path& data_dir,
                   const server::TlsConfig& tls, const server::ServerPorts& ports = {});

}  // namespace pellmoor
