#include "hub/lib.hpp"

#include <string>

#include "core/base/files.hpp"
#include "core/base/log.hpp"
#include "core/base/paths.hpp"
#include "core/os/login_env/linux/systemd_login_environment.hpp"
#include "core/shell/desktop/application.hpp"
#include "core/shell/start_failure.hpp"
#include "hub/app/app_context.hpp"
#include "hub/app/commands.hpp"
#include "hub/app/health_poller.hpp"
#include "hub/app/startup.hpp"
#include "hub/app/tray.hpp"
#include "hub/server/tls.hpp"
#include "ui_assets/hub.hpp"

namespace pellmoor {
namespace {

using core::shell::fatal;

std::filesystem::path data_dir(const core::log::Logger& log) {
  if (auto base = core::paths::app_support_dir()) return *base / "pellmoor";
  log.warn("Could not determine data dir; using ./data");
  return "data";
}

}  // namespace

int run(int argc, char** argv) {
  if (auto installed = core::log::init("pellmoor"); !installed)
    return fatal("Unable to install global subscriber: " + installed.error().message());
  const core::log::Logger log("pellmoor");
  core::files::raise_descriptor_limit();
  const auto dir = data_dir(log);
  // A directory that cannot be made shows up as the identity's failure below.
  (void)core::files::create_private_dir(dir);

  auto tls = server::TlsConfig::load_or_create(dir);
  if (!tls) return fatal("TLS init failed: " + tls.error().message());
  const HubState state{.data_dir = dir,
                       .api_token = tls->token,
                       .audit_token = tls->audit_token,
                       .cert_pem = tls->cert_pem,
                       .login_env = std::make_shared<core::os::SystemdLoginEnvironment>("pellmoor")};

  auto health = std::make_shared<commands::HealthState>();
  core::shell::CommandRegistry registry;
  if (auto added = commands::register_commands(registry, state, health); !added)
    return fatal("error running Pellmoor: " + added.error().chain());
  // Filled by the setup hook; declared before the application that holds the hook.
  std::unique_ptr<commands::HealthPoller> poller;
  core::shell::Application app(app_context(ui_assets::hub()), std::move(registry));
  // The servers and the poller start with the application: a second launch
  // hands over before it would bind or probe.
  app.on_setup([dir, health, &poller, tls = std::move(*tls)](core::shell::Application& a) -> core::Status {
    if (auto ready = setup(a, dir, tls); !ready) return ready;
    auto started = commands::HealthPoller::start(health, tls.audit_token, tls.cert_pem, {.data_dir = dir});
    if (!started) return std::unexpected(started.error());
    poller = std::move(*started);
    return {};
  });
  app.on_second_launch([&app](const core::shell::Launch&) { tray::show_window(app.window(kMainWindow)); });
  // The hub lives in the tray: closing its window hides it.
  app.on_close_requested(core::shell::hide_on_close);
  auto status = app.run(argc, argv);
  // The loop has ended: the poller stops and is joined before the application goes.
  poller.reset();
  if (!status) return fatal("error running Pellmoor: " + status.error().chain());
  return *status;
}

}  // namespace pellmoor
