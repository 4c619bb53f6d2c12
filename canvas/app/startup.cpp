#include "canvas/app/startup.hpp"

#include "canvas/app/canvas_state.hpp"
#include "canvas/dictate/server.hpp"
#include "canvas/terminal_audit/audit_start.hpp"
#include "core/base/files.hpp"

namespace tessaly {

core::Status setup(core::shell::Application& app, const CanvasContext& context, const hub::HubLink& hub_link,
                   AuditStartup& audit) {
  // A directory that cannot be made shows up later, as the error of the
  // first save there. It holds the hub's token: owner only, whatever the umask.
  (void)core::files::create_private_dir(context.data_dir);
  // The single-instance lock is held: no other process is saving the board.
  remove_interrupted_saves(context.data_dir);

  // First, so that the start-up announcement reads this launch's
  // client_config.json. The endpoint reads the hub slot at each request, so a
  // link made or dropped later counts the dictations that follow. It serves
  // for the rest of the run (the runtime's end stops it); a failure to start
  // is said on standard error and leaves the rest of the canvas as it is.
  const auto& shared = hub_link.shared();
  (void)dictate::start(app.runtime(), context.data_dir, shared->context.events,
                       std::shared_ptr<const hub::HubState>(shared, &shared->hub));
  // Audit on or off, the flusher keeps the panes' queue drained.
  audit.flusher = terminal_audit::start_audit(std::move(audit.receiver), context.audit.sender.client_slot());

  // Waits for nothing: the relay connects on its own thread and the
  // announcement is fire and forget.
  hub::start_hub_link(hub_link);

  // The window's translucent backdrop: a GTK window is see-through by its
  // configuration alone, with nothing to apply here.
  return {};
}

}  // namespace tessaly
