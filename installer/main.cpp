// belmorix-installer: installs the suite's applications for this user.
//   belmorix-installer             the window
//   belmorix-installer --headless  no window: installs at once, one line per change

#include <cstdio>
#include <string_view>

#include "installer/gui/run_window.hpp"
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
  auto places = belmorix_installer::user_places();
  if (!places) {
    std::fprintf(stderr, "belmorix-installer: %s\n", places.error().message().c_str());
    return 1;
  }
  if (headless) return belmorix_installer::run_headless(std::move(*places));
  // Installing is the user's choice: without a display nothing starts by itself.
  if (!belmorix_installer::can_open_window()) {
    std::fprintf(stderr, "belmorix-installer: no display to open the window on; --headless installs without one\n");
    return 1;
  }
  return belmorix_installer::run_window(std::move(*places));
}
