#pragma once

namespace lockmere {

// The vault's entry: the command surface, then the desktop shell with the
// window "main", whose setup hook opens the vault and starts its services.
// Returns the exit status when the application quits: 0 from closing the
// window or a signal, 101 when the start fails.
int run(int argc, char** argv);

}  // namespace lockmere
