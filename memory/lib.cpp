#include "memory/lib.hpp"

#include <atomic>
#include <string>

#include "core/shell/desktop/application.hpp"
#include "core/shell/settings_store.hpp"
#include "core/shell/start_failure.hpp"
#include "memory/app.hpp"
#include "memory/commands.hpp"
#include "memory/sidecar.hpp"
#include "memory/startup.hpp"
#include "memory/windows.hpp"
#include "sidecar-kit/config.hpp"
#include "ui_assets/neurovel.hpp"

namespace neurovel {
namespace {

using core::shell::fatal;

}  // namespace

int run(int argc, char** argv) {
  const auto& profile = sidecar_kit::neurovel_profile();
  sidecar_kit::sidecar::Sidecar server(sidecar::context(sidecar_kit::sidecar::program_dir()));
  std::atomic<core::shell::Application*> running{nullptr};
  const App app{profile, server, [&running] { return running.load(); }};
  core::shell::CommandRegistry registry;
  if (auto added = register_commands(registry, app); !added)
    return fatal("error building Neurovel: " + added.error().chain());
  core::shell::Application application(app_context(profile, ui_assets::neurovel()), std::move(registry));
  // config.json's `update_endpoint`, when it names a feed, replaces the
  // build's update service; an unreadable file leaves the build's.
  auto settings = core::shell::SettingsStore::open(sidecar_kit::config::config_file_path(profile));
  if (settings) application.use_settings(&*settings);
  // A start that fails leaves what it started so far: PostgreSQL stays up.
  std::string setup_failure;
  application.on_setup([&app, &running, &setup_failure](core::shell::Application& a) {
    running = &a;
    auto done = setup(a, app);
    if (!done) setup_failure = done.error().message();
    return done;
  });
  application.on_second_launch([&application](const core::shell::Launch&) { show_main(application); });
  application.on_close_requested(core::shell::hide_on_close);
  // SIGTERM ends the server only: PostgreSQL is not the app's child and
  // stays up, for the next start to adopt.
  std::atomic<bool> keep_database{false};
  application.on_terminate([&application, &keep_database] {
    keep_database = true;
    application.quit(0);
  });
  // Every other end is the orderly one: the server goes first, so that
  // commands still waiting on it end at once, then PostgreSQL.
  application.on_exit([&app, &running, &keep_database] {
    running = nullptr;
    if (keep_database)
      server_exit(app);
    else
      orderly_exit(app);
  });
  auto status = application.run(argc, argv);
  // Once more after the commands have drained: a restart under way may have
  // started a server since. Stopping twice is harmless.
  server.stop();
  if (!setup_failure.empty()) return fatal("Failed to setup app: " + setup_failure);
  if (!status) return fatal("error building Neurovel: " + status.error().chain());
  return *status;
}

}  // namespace neurovel
