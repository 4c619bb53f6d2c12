#include "canvas/app/startup.hpp"

#include "canvas/app/canvas_state.hpp"
#include "canvas/terminal_audit/audit_start.hpp"
#include "core/base/files.hpp"

namespace tessaly {

core::Status setup(core::shell::Application& app, const CanvasContext& context, const hub::HubLink& hub_link,
                   AuditStartup& audit) {
  // A directory that cannot be made shows up later, as the error of the
  // first save there.
  (void)core::files::create_dirs(context.data_dir);
  // The single-instance lock is held: no other process is saving the board.
  remove_interrupted_saves(context.data_dir);

  // Audit on or off, the flusher keeps the panes' queue drained.
  audit.flusher = terminal_audit::start_audit(std::move(audit.receiver), context.audit.sender.client_slot());

  // Waits for nothing: the relay connects on its own thread and the
  // announcement is fire and forget.
  hub::start_hub_link(hub_link);
  (void)app;

  // The window's translucent backdrop: a GTK window is see-through by its
  // configuration alone, with nothing to apply here.
  return {};
}

}  // namespace tessaly
