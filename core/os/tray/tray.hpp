#pragma once
// The application's tray icon and its menu. On Linux the indicator reports
// no clicks on the icon itself, so everything the icon would do is an item
// of the menu; a chosen item reaches the callback by its id, on the main
// thread.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/os/menus/menu_item.hpp"

namespace core::os {

using TrayItem = MenuItem;

class Tray {
 public:
  using OnItem = std::function<void(const std::string& id)>;

  virtual ~Tray() = default;
  // A PNG image.
  virtual Status set_icon(std::string_view png) = 0;
  // Whether the icons set after this call are template glyphs, which the
  // panel tints to suit itself (on Linux: symbolic icons). Off by default.
  virtual void set_icon_as_template(bool is_template) { (void)is_template; }
  virtual void set_tooltip(const std::string& text) = 0;
  virtual void set_menu(std::vector<TrayItem> items) = 0;
  virtual void on_item(OnItem callback) = 0;
};

// True when `png` starts with the PNG signature.
inline bool is_png(std::string_view png) { return png.starts_with("\x89PNG\r\n\x1a\n"); }

}  // namespace core::os
