// pellmoor: the events hub. Arguments (--headless) are the shell's.

#include "hub/lib.hpp"

int main(int argc, char** argv) { return pellmoor::run(argc, argv); }
