/*
 * Draws the tray glyph in code, encodes it once as PNG and ties the tray to the settings window.
 * setup_tray routes menu choices to on_tray_menu_event; icon clicks and later launches come in
 * through their own handlers. The handlers keep no state, so each looks the window up again
 * through ShellAccess.
 */
#include "dictation/tray.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/base/png.hpp"
#include "dictation/app_config.hpp"

namespace murmelle {
namespace {

constexpr int kIconSide = 32;

// Whether pixel (x, y) of the glyph is drawn: a capsule, the cradle under it,
// the stand and its foot.
bool microphone_pixel(int x, int y) {
  // Distances are taken from pixel centres, which keeps the glyph symmetric: columns 15 and 16
  // both lie 0.5 from the axis x = 16.
  const double cx = x + 0.5, cy = y + 0.5;
  // The capsule: within 4 of the segment from (16, 8) to (16, 15).
  const double along = std::clamp(cy, 8.0, 15.0);
  // Clamping gives the nearest point of the segment. Pixel (16, 4) is 3.54 from (16, 8) and drawn;
  // (16, 3) is 4.53 away and not.
  if (std::hypot(cx - 16, cy - along) <= 4.0) return true;
  // The cradle: the lower half of a ring around (16, 14).
  const double r = std::hypot(cx - 16, cy - 14);
  if (cy >= 14 && r >= 7.5 && r <= 9.5) return true;
  if (x >= 15 && x < 17 && y >= 23 && y < 27) return true;  // the stand
  return x >= 10 && x < 22 && y >= 27 && y < 29;            // its foot
}

std::string draw_icon() {
  std::vector<std::uint8_t> rgba(kIconSide * kIconSide * 4, 0);
  for (int y = 0; y < kIconSide; ++y)
    for (int x = 0; x < kIconSide; ++x) {
      if (!microphone_pixel(x, y)) continue;
      auto* p = &rgba[(y * kIconSide + x) * 4];
      p[0] = p[1] = p[2] = 0xdd;
      p[3] = 0xff;
    }
  // A failed encoding becomes an empty string, which tray_icon_png then keeps for the life of the
  // process.
  return core::png::encode_rgba(kIconSide, kIconSide, rgba).value_or(std::string());
}

void show_and_focus(core::shell::Window& window) {
  window.show();
  window.set_focus();
}

}  // namespace

const std::string& tray_icon_png() {
  static const std::string png = draw_icon();
  return png;
}

core::Status setup_tray(core::os::Tray& tray, ShellAccess shell) {
  tray.set_menu({{"settings", "Settings..."},
                 {"history", "Transcription History"},
                 core::os::TrayItem::separator(),
                 {"quit", "Quit Murmelle"}});
  tray.set_tooltip("Murmelle");
  tray.set_icon_as_template(true);
  if (auto icon = tray.set_icon(tray_icon_png()); !icon) return core::fail("tray icon", icon.error());
  // The handler owns the moved ShellAccess, so it stays usable after setup_tray returns.
  tray.on_item([shell = std::move(shell)](const std::string& id) { on_tray_menu_event(shell, id); });
  return {};
}

void on_tray_menu_event(const ShellAccess& shell, const std::string& id) {
  if (id == "quit") {
    shell.quit(0);
    return;
  }
  if (id != "settings" && id != "history") return;
  auto* window = shell.window(kSettingsWindow);
  if (!window) return;
  show_and_focus(*window);
  if (id == "history") shell.emit("navigate-to", "history");
}

void on_tray_icon_event(const ShellAccess& shell, const TrayIconEvent& event) {
  using E = TrayIconEvent;
  // Press and release arrive as separate events; acting on both would toggle twice and undo
  // itself.
  if (event.kind != E::Kind::click || event.button != E::Button::left || event.state != E::ButtonState::up) return;
  auto* window = shell.window(kSettingsWindow);
  if (!window) return;
  if (window->is_visible())
    window->hide();
  else
    show_and_focus(*window);
}

void on_second_instance(const ShellAccess& shell) {
  if (auto* window = shell.window(kSettingsWindow)) show_and_focus(*window);
}

}  // namespace murmelle
