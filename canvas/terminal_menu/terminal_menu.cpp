/*
 * Builds the menu's items and carries out the picked one. The handler works from the slot's stored
 * request, not from the page's current selection: Copy writes to the clipboard, while Paste and
 * Clear emit events that name the pane. Paste tries its sources in turn and emits nothing when
 * none of them gives a usable text.
 */
#include "canvas/terminal_menu/terminal_menu.hpp"

#include <optional>
#include <string>

#include "canvas/terminal_menu/pasted_image.hpp"
#include "core/base/json.hpp"
#include "core/base/utf8.hpp"

namespace tessaly::terminal_menu {
namespace {

using core::json::Json;

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  // For " a b\n" first is 1 and the last non-blank is 3, so 3 - 1 + 1 = 3 characters remain.
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// A copied file's path first, then text, then an image; nothing at all when
// the clipboard cannot be reached.
std::optional<std::string> text_to_paste(const PasteSources& sources) {
  if (auto file = sources.clipboard.read_file_path()) {
    const auto path = trimmed(*file);
    // A blank path or one that is not UTF-8 does not end the search; the clipboard's text is tried
    // next.
    if (!path.empty() && core::valid_utf8(path)) return std::string(path);
  }
  auto text = sources.clipboard.read_text();
  if (text) return std::move(*text);
  // Other errors, such as a clipboard without text, go on to the image.
  if (text.error().message() == core::os::kClipboardUnavailable) return std::nullopt;
  auto image = sources.clipboard.read_image();
  if (!image) return std::nullopt;
  auto saved = save_pasted_image(*image, sources.image_dir, sources.clock.now_ms());
  if (!saved || !core::valid_utf8(saved->string())) return std::nullopt;
  return saved->string();
}

}  // namespace

std::vector<core::os::MenuItem> menu_items(std::string_view selection) {
  std::vector<core::os::MenuItem> items;
  if (!selection.empty()) items.push_back({std::string(kCopy), "Copy"});
  items.push_back({std::string(kPaste), "Paste"});
  items.push_back(core::os::MenuItem::separator());
  items.push_back({std::string(kClear), "Clear"});
  return items;
}

void handle_menu_event(const TerminalMenuSlot& slot, std::string_view id, const PasteSources& sources,
                       core::shell::EventEmitter& events) {
  // A copy, so a request stored meanwhile cannot mix its pane with this one's selection.
  auto ctx = slot.get();
  if (!ctx) return;
  if (id == kCopy) {
    // An empty selection must not wipe what the clipboard holds.
    if (!ctx->selection.empty()) (void)sources.clipboard.write_text(ctx->selection);
  } else if (id == kPaste) {
    if (auto text = text_to_paste(sources)) events.emit(kPasteEvent, Json{{"pane_id", ctx->pane_id}, {"text", *text}});
  } else if (id == kClear) {
    events.emit(kClearEvent, Json{{"pane_id", ctx->pane_id}});
  }
}

}  // namespace tessaly::terminal_menu
