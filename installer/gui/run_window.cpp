/*
 * Wires loop, runner, manager and window together and blocks until quit. Locals die in reverse
 * order, so the window can still clear its observer on the manager.
 */
#include "installer/gui/run_window.hpp"

#include <gtk/gtk.h>

#include "installer/gui/gtk_loop.hpp"
#include "installer/gui/installer_window.hpp"

namespace belmorix_installer {

int run_window(InstallPlaces places) {
  GtkLoop loop;
  ProcessRunner runner;
  InstallManager manager(std::move(places), loop, runner);
  InstallerWindow window(manager, [] { gtk_main_quit(); });
  window.show();
  gtk_main();
  return 0;
}

}  // namespace belmorix_installer
