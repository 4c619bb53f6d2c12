// pellmoor: the events hub.

#include <cstdio>
#include <cstring>

#include "hub/lib.hpp"

int main(int argc, char** argv) {
  pellmoor::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      options.headless = true;
    } else {
      std::fprintf(stderr, "usage: pellmoor [--headless]\n");
      return 2;
    }
  }
  return pellmoor::run(options);
}
