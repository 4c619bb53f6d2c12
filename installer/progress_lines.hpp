#pragma once
// The install's progress as lines on standard output, one per change:
// "state installing <name> <index>", "status <name> <status>", "state done",
// "state failed <text>". The window prints them too, so a script or a test
// can follow either.

#include "installer/install_manager.hpp"

namespace belmorix_installer {

void print_state(const InstallState& state);
void print_status(const AppEntry& entry, AppInstallStatus status);

}  // namespace belmorix_installer
