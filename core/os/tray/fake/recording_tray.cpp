/*
 * Keeps the previous icon when the new bytes are no PNG, and acts out a menu choice by searching
 * the stored items and calling the callback.
 */
#include "core/os/tray/fake/recording_tray.hpp"

#include <algorithm>

namespace core::os {

Status RecordingTray::set_icon(std::string_view png) {
  if (!is_png(png)) return fail("tray icon: not a PNG image");
  icon_ = std::string(png);
  return {};
}

bool RecordingTray::choose(std::string_view id) const {
  auto it = std::ranges::find_if(items_, [&](const TrayItem& item) {
    return !item.is_separator() && item.enabled && item.id == id;
  });
  if (it == items_.end()) return false;
  // Without a callback the choice still succeeds.
  if (on_item_) on_item_(it->id);
  return true;
}

}  // namespace core::os
