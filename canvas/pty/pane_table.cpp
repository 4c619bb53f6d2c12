/*
 * Guards a map of panes with one mutex and hands out copies or moved-out entries, so callers use a
 * pane after the lock is released.
 */
#include "canvas/pty/pane_table.hpp"

#include <utility>

namespace tessaly::pty {

std::optional<Pane> PaneTable::insert(const std::string& id, Pane pane) {
  std::lock_guard lock(mutex_);
  // Passed as a copy, so `pane` is still whole for the exchange below when the id is taken.
  auto [it, added] = panes_.try_emplace(id, pane);
  if (added) return std::nullopt;
  return std::exchange(it->second, std::move(pane));
}

std::optional<Pane> PaneTable::remove(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto it = panes_.find(id);
  if (it == panes_.end()) return std::nullopt;
  // Moved out first, so erasing the entry does not end the terminal under the lock.
  Pane pane = std::move(it->second);
  panes_.erase(it);
  return pane;
}

std::optional<Pane> PaneTable::find(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = panes_.find(id);
  if (it == panes_.end()) return std::nullopt;
  return it->second;
}

std::optional<Pane> PaneTable::resized(std::string_view id, core::proc::WindowSize size) {
  std::lock_guard lock(mutex_);
  auto it = panes_.find(id);
  if (it == panes_.end()) return std::nullopt;
  it->second.size = size;
  return it->second;
}

}  // namespace tessaly::pty
