// lockmere: the secrets vault. Arguments (--headless) are the shell's.

#include "vault/lib.hpp"

int main(int argc, char** argv) { return lockmere::run(argc, argv); }
