#include "canvas/app/startup.hpp"

#include "canvas/app/canvas_state.hpp"
#include "core/base/files.hpp"

namespace tessaly {

core::Status setup(core::shell::Application& app, const CanvasContext& context) {
  // A directory that cannot be made shows up later, as the error of the
  // first save there.
  (void)core::files::create_dirs(context.data_dir);
  // The single-instance lock is held: no other process is saving the board.
  remove_interrupted_saves(context.data_dir);

  // HUB LINK: load_hub_config with context.data_dir; with a configuration,
  // the client into the hub record, its line, the stream relay, its line and
  // the start-up announcement; without one, the "No client_config.json
  // found" line. Plugged in here from canvas/hub_link.
  (void)app;

  // The window's translucent backdrop: a GTK window is see-through by its
  // configuration alone, with nothing to apply here.
  return {};
}

}  // namespace tessaly
