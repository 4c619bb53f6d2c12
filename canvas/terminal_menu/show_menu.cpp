/*
 * Keeps the request in the slot, then posts a task that pops up the menu and sends the picked id
 * to handle_menu_event with that same slot.
 */
#include "canvas/terminal_menu/show_menu.hpp"

#include <cstdio>

#include "canvas/terminal_menu/terminal_menu.hpp"

namespace tessaly::terminal_menu {

void show_terminal_context_menu(const std::shared_ptr<TerminalMenuSlot>& slot, core::shell::Application& app,
                                const std::string& window, TerminalMenuCtx ctx, std::filesystem::path image_dir) {
  // Must come before the store, which moves ctx and its selection away.
  auto items = menu_items(ctx.selection);
  slot->store(std::move(ctx));
  // The task shares ownership of the slot but only refers to app, which must outlive both the task
  // and the menu's callback.
  app.main_thread().post([slot, &app, window, items = std::move(items), image_dir = std::move(image_dir)] {
    core::shell::Window* over = app.window(window);
    auto picked = [slot, &app, image_dir](const std::string& id) {
      handle_menu_event(*slot, id, {app.clipboard(), image_dir, core::SystemClock::instance()}, app.events());
    };
    auto shown = over ? over->popup_menu(items, picked) : core::fail("no window labelled " + window);
    if (!shown) std::fprintf(stderr, "[terminal_menu] context menu error: %s\n", shown.error().message().c_str());
  });
}

}  // namespace tessaly::terminal_menu
