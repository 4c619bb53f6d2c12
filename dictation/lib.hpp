#pragma once

namespace murmelle {

// Murmelle's entry: the logger, "Murmelle starting...", the command table on
// the shell, start-up in the setup hook, a second launch showing the
// settings window. Returns the exit status: 0, or 101 with "Murmelle failed
// to start: <why>" on standard error when the application cannot be built or
// its start-up fails.
int run(int argc, char** argv);

}  // namespace murmelle
