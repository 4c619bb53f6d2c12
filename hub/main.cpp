// pellmoor: the events hub. Arguments (--headless) are the shell's.

#include <cstdio>
#include <cstdlib>

#include "hub/lib.hpp"

int main(int argc, char** argv) {
  const int status = pellmoor::run(argc, argv);
  // The server and retention threads are never stopped: end the process
  // without running static destructors under them.
  std::fflush(nullptr);
  std::_Exit(status);
}
