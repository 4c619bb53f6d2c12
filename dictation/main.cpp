// murmelle: the dictation app. Arguments (--headless) are the shell's.

#include "dictation/lib.hpp"

int main(int argc, char** argv) { return murmelle::run(argc, argv); }
