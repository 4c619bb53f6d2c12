// belmorix-installer: installs the suite's applications for this user.
//   belmorix-installer             the window
//   belmorix-installer --headless  no window: installs at once, one line per change
//
// The window is a program of its own beside this one
// (belmorix-installer-window), so that --headless starts without loading
// the desktop toolkit's many libraries.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "installer/headless.hpp"

int main(int argc, char** argv) {
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--headless") {
      headless = true;
    } else {
      std::fprintf(stderr, "belmorix-installer: unknown argument %s (usage: belmorix-installer [--headless])\n", argv[i]);
      return 2;
    }
  }
  if (!headless) {
    std::error_code ec;
    const auto window = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "belmorix-installer-window";
    char* window_argv[] = {argv[0], nullptr};
    ::execv(window.c_str(), window_argv);
    std::fprintf(stderr, "belmorix-installer: cannot start %s: %s\n", window.c_str(), std::strerror(errno));
    return 1;
  }
  auto places = belmorix_installer::user_places();
  if (!places) {
    std::fprintf(stderr, "belmorix-installer: %s\n", places.error().message().c_str());
    return 1;
  }
  return belmorix_installer::run_headless(std::move(*places));
}
