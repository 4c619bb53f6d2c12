#pragma once
// Showing the terminal menu from the command that the page calls: the
// request is remembered at once, and the menu is built and popped up on the
// main thread after the command has answered.

#include <filesystem>
#include <memory>
#include <string>

#include "canvas/terminal_menu/menu_slot.hpp"
#include "core/shell/desktop/application.hpp"

namespace tessaly::terminal_menu {

// Over the window labelled `window`. A menu that cannot be shown is
// reported on standard error; the request still stands for later events.
void show_terminal_context_menu(const std::shared_ptr<TerminalMenuSlot>& slot, core::shell::Application& app,
                                const std::string& window, TerminalMenuCtx ctx, std::filesystem::path image_dir);

}  // namespace tessaly::terminal_menu
