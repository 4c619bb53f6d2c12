#include "knowledge/startup.hpp"

#include <cstdio>

#include "knowledge/app_context.hpp"
#include "knowledge/tray.hpp"
#include "sidecar-kit/mcp_config.hpp"
#include "sidecar-kit/tls.hpp"

namespace thinkrel {

void start_up(const App& app) {
  // "[tls] credentials already present, skipping generation" or a new identity.
  (void)sidecar_kit::tls::ensure_identity(app.profile);
  if (auto started = app.sidecar.start(); !started)
    std::fprintf(stderr, "[sidecar] start error: %s\n", started.error().message().c_str());
  if (auto registered = sidecar_kit::mcp_config::ensure_registered(app.profile); !registered)
    std::fprintf(stderr, "[mcp_config] register error: %s\n", registered.error().message().c_str());
  std::fflush(stdout);
}

core::Status setup(core::shell::Application& application, const App& app) {
  tray::Actions actions{
      .open = [&application] { show_main(application); },
      // A task, so that the menu and the window stay live through the
      // restart's pause; a failed restart shows nothing.
      .restart = [&application, &app] { application.tasks().post([&app] { (void)app.sidecar.restart(); }); },
      // The server first, while the window and the tray are still there.
      .quit =
          [&application, &app] {
            app.sidecar.stop();
            application.quit(0);
          },
  };
  auto tray = tray::setup(application.tray(), std::move(actions));
  if (!tray) return tray;
  start_up(app);
  return {};
}

void show_main(core::shell::Application& application) {
  auto* window = application.window(kMainWindow);
  if (!window) return;
  window->show();
  window->set_focus();
}

}  // namespace thinkrel
