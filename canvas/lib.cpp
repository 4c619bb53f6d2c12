#include "canvas/lib.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "canvas/app/app_context.hpp"
#include "canvas/app/canvas_context.hpp"
#include "canvas/app/commands.hpp"
#include "canvas/app/startup.hpp"
#include "canvas/hub_link/hub_link.hpp"
#include "canvas/pty/app_state.hpp"
#include "canvas/terminal_audit/audit_sender.hpp"
#include "canvas/terminal_audit/session_event.hpp"
#include "core/base/env_duration.hpp"
#include "core/base/log.hpp"
#include "core/os/secrets/linux/libsecret_store.hpp"
#include "core/shell/desktop/application.hpp"
#include "core/shell/events.hpp"
#include "core/shell/start_failure.hpp"
#include "ui_assets/canvas.hpp"

namespace tessaly {
namespace {

// How long a closing window waits for its page's last save, unless
// TESSALY_CLOSE_WAIT_MS says otherwise (a slow test machine's page).
constexpr std::chrono::milliseconds kCloseWait{1000};

using core::shell::fatal;

}  // namespace

int run(int argc, char** argv) {
  if (auto installed = core::log::init("tessaly"); !installed)
    return fatal("[tessaly] logging: " + installed.error().message());
  // The hooks run only while the application runs, once `running` is set.
  core::shell::Application* running = nullptr;
  const auto close_wait = core::milliseconds_from_env("TESSALY_CLOSE_WAIT_MS").value_or(kCloseWait);
  auto save_on_close = std::make_shared<SaveOnClose>(SaveOnClose::Hooks{
      .ask = [&running](std::string_view window) { running->events().emit_to(window, kSaveNowEvent, {}); },
      .after_wait =
          [&running, close_wait](std::function<void()> then) {
            running->runtime().post_after(close_wait, [&running, then] { running->main_thread().post(then); });
          },
      // The save that lets the window go is still being answered: the
      // shell's end writes that answer before it stops.
      .close = [&running] { running->main_thread().post([&running] { running->quit(0); }); }});
  // The relay's, the panes' and the blueprint runs' events reach the page
  // while the shell runs.
  auto page_events = std::make_shared<core::shell::EventRelay>();
  // The queue's receiving end is the audit flusher's, started by the setup.
  auto audit_made = terminal_audit::AuditState::make();
  auto panes = std::make_shared<const pty::AppState>(pty::AppState{
      .panes = std::make_shared<pty::PaneTable>(),
      .audit = audit_made.state.sender,
      .shell = pty::shell_at_startup(),
      .events = page_events,
      .session_events = [slot = audit_made.slot](const std::string& session_id, std::string_view event_type,
                                                 const core::json::Json& payload) {
        terminal_audit::send_session_event(*slot, session_id, std::string(event_type), payload);
      }});
  const CanvasContext context{.data_dir = canvas_data_dir(),
                              .keychain = core::os::make_libsecret_store(),
                              .save_on_close = save_on_close,
                              .panes = panes,
                              .blueprints = std::make_shared<blueprint::BlueprintRunner>(page_events),
                              .terminal_menu = std::make_shared<terminal_menu::TerminalMenuSlot>(),
                              .audit = audit_made.state,
                              .clipboard = std::make_shared<DesktopClipboard>(),
                              .application = [&running]() -> core::shell::Application& { return *running; }};
  AuditStartup audit{.receiver = std::move(audit_made.receiver), .flusher = nullptr};

  auto hub_link = std::make_unique<hub::HubLink>(hub::HubLinkContext{
      .events = page_events,
      .data_dir = [dir = context.data_dir] { return core::Result<std::filesystem::path>(dir); },
      .version = std::string(kVersion)});

  core::shell::CommandRegistry registry;
  if (auto added = commands::register_commands(registry, context, *hub_link); !added)
    return fatal("error while running Tessaly: " + added.error().chain());
  core::shell::Application app(app_context(ui_assets::canvas()), std::move(registry));
  running = &app;
  app.on_setup([context, &page_events, &hub_link, &audit](core::shell::Application& a) {
    page_events->set_target(&a.events());
    context.clipboard->attach(&a);
    return setup(a, context, *hub_link, audit);
  });
  app.on_close_requested(
      [save_on_close](core::shell::Window& window) { return save_on_close->on_close_requested(window.label()); });
  // A second launch hands over to this one and nothing more: the running
  // window is neither shown nor brought forward.
  auto status = app.run(argc, argv);
  // The relay stops before the shell goes; requests still under way end
  // within their time limits with nowhere to report.
  hub_link.reset();
  // Copies of the audit sender stay with the commands until the application
  // goes, so the queue would not close by itself yet: the flusher is stopped
  // here, waiting at most for the post under way.
  audit.flusher.reset();
  page_events->set_target(nullptr);
  context.clipboard->attach(nullptr);
  if (!status) return fatal("error while running Tessaly: " + status.error().chain());
  return *status;
}

}  // namespace tessaly
