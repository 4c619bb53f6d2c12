#pragma once
// The terminal and selection of the most recent context menu asked for. A
// picked item acts on them, so later changes of the selection in the page
// do not matter. Empty until the first request; each request replaces it.

#include <mutex>
#include <optional>
#include <string>

namespace tessaly::terminal_menu {

struct TerminalMenuCtx {
  std::string pane_id;
  std::string selection;
};

class TerminalMenuSlot {
 public:
  void store(TerminalMenuCtx ctx) {
    std::lock_guard lock(mutex_);
    ctx_ = std::move(ctx);
  }
  std::optional<TerminalMenuCtx> get() const {
    std::lock_guard lock(mutex_);
    return ctx_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<TerminalMenuCtx> ctx_;
};

}  // namespace tessaly::terminal_menu
