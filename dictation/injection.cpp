#include "dictation/injection.hpp"

#include <mutex>
#include <optional>
#include <string>

#include "core/base/log.hpp"
#include "core/os/input/linux/x11_keyboard.hpp"
#include "core/os/input/linux/x11_paste_clipboard.hpp"

namespace murmelle::injection {

namespace {

namespace input = core::os::input;

const core::log::Logger& injector_log() {
  static const core::log::Logger log("murmelle_lib::injection::injector");
  return log;
}

// Opened at the first paste and kept: X keeps no copy of a selection, so
// the text put back lives in this process until another program copies.
// Opened again when the display's connection has gone.
core::Result<std::shared_ptr<input::PasteClipboard>> shared_x11_clipboard() {
  static std::mutex mutex;
  static std::shared_ptr<input::PasteClipboard> clipboard;
  std::lock_guard lock(mutex);
  if (!clipboard || !clipboard->connected()) {
    auto opened = input::open_x11_paste_clipboard();
    if (!opened) return std::unexpected(opened.error());
    clipboard = *opened;
  }
  return clipboard;
}

core::Status paste(std::string_view text, const Facilities& facilities) {
  auto clipboard = facilities.open_clipboard();
  if (!clipboard) return core::fail(kNoClipboard);
  // Only the plain text comes back; images and the rest are not kept.
  const std::optional<std::string> saved = (*clipboard)->read_text(kSaveLimit);
  if (auto written = (*clipboard)->write_text(std::string(text)); !written) return written;
  facilities.sleeper->sleep_for(kSettleDelay, {});
  auto keyboard = facilities.open_keyboard();
  if (!keyboard) return std::unexpected(keyboard.error());
  // Ctrl+V: the paste chord of X applications. A failed key leaves the
  // dictated text on the clipboard.
  if (auto pasted = (*keyboard)->chord(input::NamedKey::control, U'v'); !pasted) return pasted;
  facilities.sleeper->sleep_for(kRestoreDelay, {});
  if (saved) (void)(*clipboard)->write_text(*saved);
  return {};
}

}  // namespace

const Facilities& desktop() {
  static const Facilities facilities{
      .open_keyboard = [] { return input::open_x11_keyboard(); },
      .open_clipboard = shared_x11_clipboard,
  };
  return facilities;
}

core::Status inject(std::string_view text, const Facilities& facilities) {
  if (text.empty()) return {};
  const bool pasted = text.size() > kKeySimulationLimit;
  injector_log().info("Injecting {} chars via {}", text.size(), pasted ? "clipboard" : "key simulation");
  if (pasted) return paste(text, facilities);
  auto keyboard = facilities.open_keyboard();
  if (!keyboard) return std::unexpected(keyboard.error());
  return (*keyboard)->type_text(text);
}

core::Status press_enter(const Facilities& facilities) {
  auto keyboard = facilities.open_keyboard();
  if (!keyboard) return std::unexpected(keyboard.error());
  return (*keyboard)->key(input::NamedKey::return_key, input::Direction::click);
}

bool check_accessibility_permission() { return core::os::input::x11_input_available(); }

void open_accessibility_settings() {}

}  // namespace murmelle::injection
