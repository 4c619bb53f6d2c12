#include "dictation/lib.hpp"

#include "core/base/log.hpp"
#include "core/os/secrets/linux/libsecret_store.hpp"
#include "core/shell/desktop/application.hpp"
#include "core/shell/start_failure.hpp"
#include "dictation/app_config.hpp"
#include "dictation/capture.hpp"
#include "dictation/commands/table.hpp"
#include "dictation/startup.hpp"
#include "ui_assets/murmelle.hpp"

namespace murmelle {

int run(int argc, char** argv) {
  core::log::init_stamped("murmelle=info");
  core::log::Logger("murmelle_lib").info("Murmelle starting...");
  const auto failed = [](const core::Error& error) {
    return core::shell::fatal("Murmelle failed to start: " + error.chain());
  };
  // The commands hold the state from the start; setup fills it in before
  // the bridge lets the first call through.
  auto state = std::make_shared<AppState>();
  core::shell::CommandRegistry registry;
  if (auto added = register_commands(registry, state, core::os::make_libsecret_store()); !added) return failed(added.error());
  core::shell::Application application(app_config(ui_assets::murmelle()), std::move(registry));
  HotkeyLoop hotkeys;
  // A capture that cannot start says so through its own events.
  HotkeyActions actions{.begin = [](std::shared_ptr<AppState> s) { (void)start_capture(std::move(s)); }};
  application.on_setup([&state, &hotkeys, &actions](core::shell::Application& a) {
    return setup_app(a, state, hotkeys, actions);
  });
  application.on_second_launch(
      [&application, &state](const core::shell::Launch&) { on_second_instance(shell_access(application, state)); });
  // The loop posts to the task pool, which drains after this hook.
  application.on_exit([&hotkeys] { hotkeys.stop(); });
  auto status = application.run(argc, argv);
  hotkeys.stop();
  state->events->set_target(nullptr);
  if (!status) return failed(status.error());
  return *status;
}

}  // namespace murmelle
