#pragma once
// The tray without a display, and for tests: keeps what was set, and
// `choose` does what choosing a menu item would.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/os/tray/tray.hpp"

namespace core::os {

class RecordingTray final : public Tray {
 public:
  Status set_icon(std::string_view png) override;
  void set_icon_as_template(bool is_template) override { icon_is_template_ = is_template; }
  void set_tooltip(const std::string& text) override { tooltip_ = text; }
  void set_menu(std::vector<TrayItem> items) override { items_ = std::move(items); }
  void on_item(OnItem callback) override { on_item_ = std::move(callback); }

  // Chooses the enabled item `id`; false when the menu has no such item.
  bool choose(std::string_view id) const;

  const std::optional<std::string>& icon() const { return icon_; }
  bool icon_is_template() const { return icon_is_template_; }
  const std::string& tooltip() const { return tooltip_; }
  const std::vector<TrayItem>& items() const { return items_; }

 private:
  std::optional<std::string> icon_;
  bool icon_is_template_ = false;
  std::string tooltip_;
  std::vector<TrayItem> items_;
  OnItem on_item_;
};

}  // namespace core::os
