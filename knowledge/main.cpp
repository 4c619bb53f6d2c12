// thinkrel: the knowledge app. Arguments (--headless) are the shell's.

#include "knowledge/lib.hpp"

int main(int argc, char** argv) { return thinkrel::run(argc, argv); }
