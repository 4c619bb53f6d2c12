#pragma once
// The installer with its window, until the user closes it or launches the hub.

#include "installer/install_places.hpp"

namespace belmorix_installer {

// GTK must have been initialised.
int run_window(InstallPlaces places);

}  // namespace belmorix_installer
