#pragma once
// The install without a window: it starts at once and the process ends with
// it, 0 when every entry went through, 1 at a failure.

#include "installer/install_places.hpp"

namespace belmorix_installer {

int run_headless(InstallPlaces places);

}  // namespace belmorix_installer
