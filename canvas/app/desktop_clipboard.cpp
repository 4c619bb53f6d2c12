#include "canvas/app/desktop_clipboard.hpp"

namespace tessaly {

void DesktopClipboard::attach(core::shell::Application* app) {
  std::lock_guard lock(mutex_);
  app_ = app;
}

void DesktopClipboard::with(std::function<void(core::os::Clipboard&)> use) {
  std::unique_lock lock(mutex_);
  if (!app_) {
    lock.unlock();
    core::os::UnavailableClipboard none;
    return use(none);
  }
  // The application's clipboard belongs to the main thread: headless, it is
  // one that is unavailable.
  app_->main_thread().post([app = app_, use = std::move(use)] { use(app->clipboard()); });
}

}  // namespace tessaly
