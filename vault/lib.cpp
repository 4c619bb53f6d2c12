#include "vault/lib.hpp"

#include <memory>
#include <string>

#include "core/base/log.hpp"
#include "core/net/runtime.hpp"
#include "core/shell/desktop/application.hpp"
#include "core/shell/events.hpp"
#include "core/shell/start_failure.hpp"
#include "ui_assets/vault.hpp"
#include "vault/app/app_context.hpp"
#include "vault/app/commands.hpp"
#include "vault/app/startup.hpp"

namespace lockmere {

using core::shell::fatal;

int run(int argc, char** argv) {
  if (auto installed = core::log::init("lockmere"); !installed)
    return fatal("Unable to install global subscriber: " + installed.error().message());
  // Declared before the state that holds the sockets and the hub clients,
  // so it outlives them: the application's own runtime is gone once run()
  // returns. One thread: every socket request waits for the one vault lock
  // anyway, and nothing on this runtime blocks (the hub client's requests
  // and the status task have threads of their own), while a second thread
  // cost each request several cross-thread wake-ups between the two. Its
  // thread waits behind the client that woke it: an agent's connect woke it
  // before the request was written, so it slept and was woken again.
  core::net::Runtime socket_runtime(1, {}, core::net::Waking::behind_waker);
  // The hub link's events reach the page while the shell runs.
  auto page_events = std::make_shared<core::shell::EventRelay>();
  const HubLinkState hub_link = app::hub_link_state(socket_runtime, page_events);
  auto slot = std::make_shared<app::AppSlot>();
  core::shell::CommandRegistry registry;
  if (auto added = app::register_commands(registry, slot, hub_link); !added)
    return fatal("error running Lockmere: " + added.error().chain());
  core::shell::Application application(app::app_context(ui_assets::vault()), std::move(registry));
  std::unique_ptr<HubLink> running_link;
  std::string setup_failure;
  application.on_setup([&](core::shell::Application& a) -> core::Status {
    page_events->set_target(&a.events());
    auto made = app::setup(a, socket_runtime, hub_link, options_from_environment());
    // Commands that arrived early wait for this, whichever way it went.
    slot->fill(made ? made->app : nullptr);
    if (made) {
      running_link = std::move(made->hub_link);
      return {};
    }
    setup_failure = made.error().message();
    return std::unexpected(made.error());
  });
  // A second launch hands over to the running one, which ignores it.
  auto status = application.run(argc, argv);
  // The status task and the export stop before the shell goes; requests
  // still under way end on the socket runtime with nowhere to report.
  running_link.reset();
  page_events->set_target(nullptr);
  if (!setup_failure.empty()) return fatal("Failed to setup app: " + setup_failure);
  if (!status) return fatal("error running Lockmere: " + status.error().chain());
  return *status;
}

}  // namespace lockmere
