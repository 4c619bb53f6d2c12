/*
 * Builds the tray first and starts the servers only once that has succeeded.
 */
#include "hub/app/startup.hpp"

#include "hub/app/app_context.hpp"
#include "hub/app/tray.hpp"

namespace pellmoor {

core::Status setup(core::shell::Application& app, const std::filesystem::path& data_dir,
                   const server::TlsConfig& tls, const server::ServerPorts& ports) {
  // Both handlers hold a reference to `app`, so it must outlive them.
  auto tray = tray::setup(app.tray(), {[&app] { tray::show_window(app.window(kMainWindow)); }, [&app] { app.quit(0); }});
  if (!tray) return tray;
  server::start(app.runtime(), data_dir, tls, ports);
  return {};
}

}  // namespace pellmoor
