// belmorix-installer-window: the installer's window, started by
// belmorix-installer when no --headless is given.

#include <gtk/gtk.h>

#include <cstdio>

#include "installer/gui/run_window.hpp"

int main() {
  // Named as the installer, whichever of its two programs shows the window.
  g_set_prgname("belmorix-installer");
  auto places = belmorix_installer::user_places();
  if (!places) {
    std::fprintf(stderr, "belmorix-installer: %s\n", places.error().message().c_str());
    return 1;
  }
  // Installing is the user's choice: without a display nothing starts by itself.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "belmorix-installer: no display to open the window on; --headless installs without one\n");
    return 1;
  }
  return belmorix_installer::run_window(std::move(*places));
}
