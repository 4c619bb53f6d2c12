#pragma once

namespace neurovel {

// Neurovel's entry: its commands on the shell and the start-up of its
// services in the setup hook. Returns the exit status: 0, or 101 when the
// application cannot be built.
int run(int argc, char** argv);

}  // namespace neurovel
