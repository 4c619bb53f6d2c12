#pragma once
// One entry of a menu the application shows: the tray's, or a context menu
// over a window. A chosen item is reported by its id.

#include <string>

namespace core::os {

struct MenuItem {
  std::string id;  // empty for a separator
  std::string label;
  bool enabled = true;

  static MenuItem separator() { return {}; }
  bool is_separator() const { return id.empty(); }
  bool operator==(const MenuItem&) const = default;
};

}  // namespace core::os
