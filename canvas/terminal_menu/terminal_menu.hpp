#pragma once
// The terminal's context menu: Copy (only with a selection), Paste and
// Clear. Copy puts the selection on the clipboard; Paste hands the page
// what to type into the pane (a copied file's path, the clipboard's text,
// or the path of a copied image saved as a PNG file) as "terminal:paste";
// Clear asks the page to clear its emulator with "terminal:clear". The
// pane's shell is told nothing.

#include <filesystem>
#include <string_view>
#include <vector>

#include "canvas/terminal_menu/menu_slot.hpp"
#include "core/base/clock.hpp"
#include "core/os/clipboard/clipboard.hpp"
#include "core/os/menus/menu_item.hpp"
#include "core/shell/events.hpp"

namespace tessaly::terminal_menu {

inline constexpr std::string_view kCopy = "term_copy";
inline constexpr std::string_view kPaste = "term_paste";
inline constexpr std::string_view kClear = "term_clear";
inline constexpr std::string_view kPasteEvent = "terminal:paste";
inline constexpr std::string_view kClearEvent = "terminal:clear";

std::vector<core::os::MenuItem> menu_items(std::string_view selection);

// Where Paste looks, and where a pasted image is kept.
struct PasteSources {
  core::os::Clipboard& clipboard;
  std::filesystem::path image_dir;
  const core::Clock& clock;
};

// On the main thread, for every item of every menu: ids of other menus,
// and any id before the first request, do nothing.
void handle_menu_event(const TerminalMenuSlot& slot, std::string_view id, const PasteSources& sources,
                       core::shell::EventEmitter& events);

}  // namespace tessaly::terminal_menu
