#pragma once
// One application window as the shell's commands and the application see
// it: a GTK window with its web view, or, without a display, the state such
// a window would have. Every call runs on the main thread.

#include <functional>
#include <string>
#include <vector>

#include "core/base/error.hpp"
#include "core/os/menus/menu_item.hpp"
#include "core/shell/app_config.hpp"

namespace core::shell {

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void set_focus() = 0;
  virtual void minimize() = 0;
  virtual void unminimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  // Moves the window with the pointer until the button is released.
  virtual void start_dragging() = 0;

  virtual bool is_visible() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;

  virtual std::string title() const = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void set_size(Size size) = 0;
  virtual void set_always_on_top(bool on_top) = 0;

  // A context menu over the window at the pointer. The id of the item
  // picked reaches `on_item`, on the main thread; a menu dismissed reports
  // nothing. Fails when the menu cannot be shown (no display, the window is
  // not on screen).
  using OnMenuItem = std::function<void(const std::string& id)>;
  virtual Status popup_menu(const std::vector<os::MenuItem>& items, OnMenuItem on_item) = 0;

  // Ends the window without asking the close hook (WindowSet does that).
  virtual void destroy() = 0;
};

// The title a window shows: its own, else the product name.
inline std::string window_title(const WindowConfig& config, const Identity& identity) {
  return config.title.empty() ? identity.product_name : config.title;
}

}  // namespace core::shell
