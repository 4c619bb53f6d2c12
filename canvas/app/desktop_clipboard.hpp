#pragma once
// The desktop's clipboard as the canvas's commands reach it: GTK's clipboard
// wants the GTK main thread, so every use is posted there. Without a running
// application, or without a display, every use meets a clipboard that is
// unavailable.

#include <functional>
#include <memory>
#include <mutex>

#include "core/os/clipboard/clipboard.hpp"
#include "core/shell/desktop/application.hpp"

namespace tessaly {

class DesktopClipboard {
 public:
  // From the setup hook on; null once the application is gone.
  void attach(core::shell::Application* app);
  // Runs `use` on the main thread with the application's clipboard.
  void with(std::function<void(core::os::Clipboard&)> use);

 private:
  std::mutex mutex_;
  core::shell::Application* app_ = nullptr;
};

}  // namespace tessaly
