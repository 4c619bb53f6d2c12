/*
 * Prints a state or a status as one line and flushes at once, since output into a pipe is
 * otherwise held back until the buffer fills.
 */
#include "installer/progress_lines.hpp"

#include <cstdio>

namespace belmorix_installer {

void print_state(const InstallState& state) {
  std::printf("state %s\n", state.describe().c_str());
  std::fflush(stdout);
}

void print_status(const AppEntry& entry, AppInstallStatus status) {
  std::printf("status %s %s\n", entry.name.c_str(), status_name(status));
  std::fflush(stdout);
}

}  // namespace belmorix_installer
