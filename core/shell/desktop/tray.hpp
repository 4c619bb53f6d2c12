#pragma once
// The application's tray icon and its menu. On Linux the indicator reports
// no clicks on the icon itself, so everything the icon would do is an item
// of the menu; a chosen item reaches the callback by its id, on the main
// thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"

namespace core::shell {

struct TrayItem {
  std::string id;  // empty for a separator
  std::string label;
  bool enabled = true;

  static TrayItem separator() { return {}; }
  bool is_separator() const { return id.empty(); }
  bool operator==(const TrayItem&) const = default;
};

class Tray {
 public:
  using OnItem = std::function<void(const std::string& id)>;

  virtual ~Tray() = default;
  // A PNG image.
  virtual Status set_icon(std::string_view png) = 0;
  virtual void set_tooltip(const std::string& text) = 0;
  virtual void set_menu(std::vector<TrayItem> items) = 0;
  virtual void on_item(OnItem callback) = 0;
};

// The tray without a display, and for tests: keeps what was set, and
// `choose` does what choosing a menu item would.
class RecordingTray final : public Tray {
 public:
  Status set_icon(std::string_view png) override;
  void set_tooltip(const std::string& text) override { tooltip_ = text; }
  void set_menu(std::vector<TrayItem> items) override { items_ = std::move(items); }
  void on_item(OnItem callback) override { on_item_ = std::move(callback); }

  // Chooses the enabled item `id`; false when the menu has no such item.
  bool choose(std::string_view id) const;

  const std::optional<std::string>& icon() const { return icon_; }
  const std::string& tooltip() const { return tooltip_; }
  const std::vector<TrayItem>& items() const { return items_; }

 private:
  std::optional<std::string> icon_;
  std::string tooltip_;
  std::vector<TrayItem> items_;
  OnItem on_item_;
};

// True when `png` starts with the PNG signature.
inline bool is_png(std::string_view png) { return png.starts_with("\x89PNG\r\n\x1a\n"); }

}  // namespace core::shell
