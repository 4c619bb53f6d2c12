#include "knowledge/lib.hpp"

#include "core/shell/desktop/application.hpp"
#include "core/shell/start_failure.hpp"
#include "knowledge/app.hpp"
#include "knowledge/app_context.hpp"
#include "knowledge/commands.hpp"
#include "knowledge/startup.hpp"
#include "sidecar-kit/sidecar.hpp"
#include "ui_assets/thinkrel.hpp"

namespace thinkrel {

using core::shell::fatal;

int run(int argc, char** argv) {
  const auto& profile = sidecar_kit::thinkrel_profile();
  sidecar_kit::sidecar::Sidecar sidecar({.profile = &profile, .program_dir = sidecar_kit::sidecar::program_dir()});
  const App app{profile, sidecar};
  core::shell::CommandRegistry registry;
  if (auto added = register_commands(registry, app); !added)
    return fatal("error building Thinkrel: " + added.error().chain());
  core::shell::Application application(app_context(ui_assets::thinkrel()), std::move(registry));
  application.on_setup([&app](core::shell::Application& a) { return setup(a, app); });
  application.on_second_launch([&application](const core::shell::Launch&) { show_main(application); });
  application.on_close_requested(core::shell::hide_on_close);
  // The loop has ended: the server goes first, so that commands still
  // waiting on it end at once rather than hold the end.
  application.on_exit([&sidecar] { sidecar.stop(); });
  auto status = application.run(argc, argv);
  // Once more after the commands have drained: a restart that was under way
  // has started a server since. Stopping twice is harmless.
  sidecar.stop();
  if (!status) return fatal("error building Thinkrel: " + status.error().chain());
  return *status;
}

}  // namespace thinkrel
