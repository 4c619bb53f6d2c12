/*
 * Runs the install on a plain loop instead of GTK's, printing each change as a progress line. The
 * observer stops the loop at done or failed, and the final state decides the exit code.
 */
#include "installer/headless.hpp"

#include "installer/install_manager.hpp"
#include "installer/plain_loop.hpp"
#include "installer/progress_lines.hpp"

namespace belmorix_installer {

int run_headless(InstallPlaces places) {
  PlainLoop loop;
  // The command's own output goes to standard error: standard output
  // carries the progress lines alone.
  ProcessRunner runner(std::chrono::minutes(15), /*output_to_stderr=*/true);
  InstallManager manager(std::move(places), loop, runner);
  manager.set_observer({.state_changed =
                            [&](const InstallState& state) {
                              print_state(state);
                              if (state.kind() == InstallState::Kind::done || state.kind() == InstallState::Kind::failed)
                                loop.stop();
                            },
                        .status_changed = print_status});
  // Only queues the run, so the work and its callbacks start inside loop.run().
  manager.install();
  loop.run();
  return manager.state() == InstallState::done() ? 0 : 1;
}

}  // namespace belmorix_installer
