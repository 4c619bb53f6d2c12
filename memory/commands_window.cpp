// open_memory_browser: the memory browser is shown and focused when it is
// open already (hidden, minimised or behind the main window), else opened.
// Headless, the shell prints its "ui memories-browser <url>" line when it
// opens, so once per run.

#include "core/shell/desktop/application.hpp"
#include "memory/commands.hpp"
#include "memory/windows.hpp"

namespace neurovel {
namespace {

using core::shell::Reply;

void open_memory_browser(core::shell::Application& shell, const Reply& reply) {
  if (auto* window = shell.window(kBrowserWindow)) {
    window->show();
    window->set_focus();
    reply(nullptr);
    return;
  }
  auto opened = shell.open_window(browser_window());
  if (!opened) return reply(std::unexpected(opened.error().message()));
  reply(nullptr);
}

}  // namespace

core::Status add_window_commands(core::shell::CommandRegistry& registry, const App& app) {
  return registry.add_async("open_memory_browser", core::shell::RunOn::task,
                            [&app](const core::shell::Args&, Reply reply) {
                              auto* shell = app.shell();
                              if (!shell) return reply(std::unexpected(std::string("the application is not running")));
                              shell->main_thread().post(
                                  [shell, reply = std::move(reply)] { open_memory_browser(*shell, reply); });
                            });
}

}  // namespace neurovel
