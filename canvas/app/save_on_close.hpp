#pragma once
// The page saves the board half a second after its last change, so a window
// closed within that time would lose the change. The first request to close
// asks the page to save at once (the event kSaveNowEvent to its window) and
// keeps the window; the page's save, or the end of a short wait when no page
// answers, then lets it close. Main thread only.

#include <functional>
#include <memory>
#include <string_view>

#include "core/shell/desktop/window_set.hpp"

namespace tessaly {

inline constexpr std::string_view kSaveNowEvent = "canvas:save-now";

class SaveOnClose : public std::enable_shared_from_this<SaveOnClose> {
 public:
  struct Hooks {
    // Sends kSaveNowEvent to the window's page.
    std::function<void(std::string_view window)> ask;
    // Runs `then` on the main thread once the wait is over.
    std::function<void(std::function<void()> then)> after_wait;
    // Ends the window.
    std::function<void()> close;
  };

  explicit SaveOnClose(Hooks hooks) : hooks_(std::move(hooks)) {}

  // The window's close hook. Asked again while waiting, it lets the window go.
  core::shell::CloseVerdict on_close_requested(std::string_view window);
  // After every successful save.
  void saved();

 private:
  void finish();

  Hooks hooks_;
  bool waiting_ = false;
  bool closed_ = false;
};

}  // namespace tessaly
