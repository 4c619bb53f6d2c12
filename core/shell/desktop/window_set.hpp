#pragma once
// The application's open windows by label, and the one path by which a
// window closes: the user's close button and the close command both ask the
// application's close hook first, which may keep the window (the hub hides
// it instead). Main thread only.

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "core/shell/desktop/window.hpp"

namespace core::shell {

enum class CloseVerdict { close, keep };

// The close hook of a tray application: the window is only hidden, so the
// tray, a second launch or a command can show it again.
inline CloseVerdict hide_on_close(Window& window) {
  window.hide();
  return CloseVerdict::keep;
}

class WindowSet {
 public:
  using CloseHook = std::function<CloseVerdict(Window&)>;

  void add(std::unique_ptr<Window> window);
  Window* find(std::string_view label) const;
  std::vector<Window*> all() const;
  bool empty() const { return windows_.empty(); }

  void set_close_hook(CloseHook hook) { close_hook_ = std::move(hook); }
  // Called when the last window has closed.
  void set_on_empty(std::function<void()> on_empty) { on_empty_ = std::move(on_empty); }

  // Asks the hook, then destroys and forgets the window. False when the
  // hook kept it or no window has this label.
  bool request_close(std::string_view label);

  // Destroys every window without asking, at shutdown.
  void clear();

 private:
  std::vector<std::unique_ptr<Window>> windows_;
  CloseHook close_hook_;
  std::function<void()> on_empty_;
};

}  // namespace core::shell
