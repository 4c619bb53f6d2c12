/*
 * Supplies what the demonstration Application is built from: a configuration with one window,
 * whose assets come from the caller, and a registry of two commands that run as tasks.
 */
#include "demo_app.hpp"

#include <atomic>
#include <memory>

namespace shell_demo {

using namespace core::shell;

AppConfig config(std::vector<Asset> assets) {
  AppConfig c;
  c.identity = {"Shell Demo", "0.1.0", "com.tindleworks.shell-demo", "shell-demo", "Shell kit demonstration", {}};
  WindowConfig main;
  main.label = "main";
  main.title = "Shell Demo";
  main.size = {480, 360};
  main.visible = true;
  c.windows.push_back(main);
  c.permissions.capabilities.push_back(
      {"default", {"main"}, {"core:default", "core:window:allow-hide", "opener:default"}});
  c.assets = std::move(assets);
  return c;
}

CommandRegistry commands() {
  CommandRegistry r;
  (void)r.add("echo", RunOn::task, [](const Args& a) -> CommandResult {
    auto text = a.required<std::string>("text");
    if (!text) return std::unexpected(text.error());
    return *text;
  });
  // Owned by the handler, so it outlives this function; atomic because two ticks may run at once
  // and must get different numbers.
  auto count = std::make_shared<std::atomic<std::int64_t>>(0);
  (void)r.add("tick", RunOn::task, [count](const Args& a) -> CommandResult {
    // Read once, so the event and the answer carry the same number.
    const std::int64_t n = ++*count;
    a.events().emit("tick", {{"n", n}});
    return n;
  });
  return r;
}

}  // namespace shell_demo
