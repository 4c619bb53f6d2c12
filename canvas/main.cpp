// tessaly: the agent canvas. Arguments (--headless) are the shell's.

#include "canvas/lib.hpp"

int main(int argc, char** argv) { return tessaly::run(argc, argv); }
