#pragma once

namespace pellmoor {

// The hub's entry: logger, data directory, TLS identity, the server thread,
// then the desktop shell with the tray, the console window (hidden at start)
// and the commands. Returns the exit status when the hub quits: 0 from the
// tray's quit or a signal, 101 when a start-up step fails.
int run(int argc, char** argv);

}  // namespace pellmoor
