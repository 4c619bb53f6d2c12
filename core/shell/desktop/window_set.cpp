/*
 * Owns the open windows in the order they were added and lends out raw pointers, which last until
 * the window closes or the set is cleared. Closing one window asks the hook first, while clearing
 * asks nobody and does not call on_empty_.
 */
#include "core/shell/desktop/window_set.hpp"

#include <algorithm>

namespace core::shell {

void WindowSet::add(std::unique_ptr<Window> window) { windows_.push_back(std::move(window)); }

Window* WindowSet::find(std::string_view label) const {
  auto it = std::ranges::find(windows_, label, [](const auto& w) -> std::string_view { return w->label(); });
  return it == windows_.end() ? nullptr : it->get();
}

std::vector<Window*> WindowSet::all() const {
  std::vector<Window*> out;
  for (const auto& w : windows_) out.push_back(w.get());
  return out;
}

bool WindowSet::request_close(std::string_view label) {
  Window* window = find(label);
  if (!window) return false;
  if (close_hook_ && close_hook_(*window) == CloseVerdict::keep) return false;
  // The hook may have changed the set; look the window up again.
  auto it = std::ranges::find(windows_, label, [](const auto& w) -> std::string_view { return w->label(); });
  if (it == windows_.end()) return false;
  // Taken out of the set before destroy(), so anything that call triggers no longer finds the
  // window under its label.
  std::unique_ptr<Window> closing = std::move(*it);
  windows_.erase(it);
  closing->destroy();
  closing.reset();
  if (windows_.empty() && on_empty_) on_empty_();
  return true;
}

void WindowSet::clear() {
  for (auto& w : windows_) w->destroy();
  windows_.clear();
}

}  // namespace core::shell
