// neurovel: the memory app. Arguments (--headless) are the shell's.

#include "memory/lib.hpp"

int main(int argc, char** argv) { return neurovel::run(argc, argv); }
