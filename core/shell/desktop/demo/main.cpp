// shell_demo: the shell kit's demonstration application.

#include <cstdio>

#include "core/base/json.hpp"
#include "core/base/log.hpp"
#include "core/shell/desktop/application.hpp"
#include "demo_app.hpp"
#if SHELL_DEMO_ASSETS
#include "ui_assets/shell-demo.hpp"
#endif

int main(int argc, char** argv) {
  if (auto logging = core::log::init("shell-demo"); !logging) {
    std::fprintf(stderr, "%s\n", logging.error().chain().c_str());
    return 1;
  }
#if SHELL_DEMO_ASSETS
  auto assets = ui_assets::shell_demo();
#else
  std::vector<core::shell::Asset> assets;
#endif
  // Without built-in assets the configuration gets an empty list, and the rest of the program is
  // unchanged.
  core::shell::Application app(shell_demo::config(std::move(assets)), shell_demo::commands());
  // A later launch brings the window forward and says what it was given.
  app.on_second_launch([&app](const core::shell::Launch& launch) {
    // JSON escapes line breaks inside arguments, so each launch stays on one line of output.
    std::printf("launch %s\n", core::json::compact(core::json::Json(launch.args)).c_str());
    std::fflush(stdout);
    if (auto* w = app.window("main")) {
      w->show();
      w->set_focus();
    }
  });
  // Blocks until the application ends. A launch handed to a running instance also comes back here,
  // with 0, while a failed start prints its error chain and exits with 1.
  auto code = app.run(argc, argv);
  if (!code) {
    std::fprintf(stderr, "error running Shell Demo: %s\n", code.error().chain().c_str());
    return 1;
  }
  return *code;
}
