#include "canvas/app/desktop_clipboard.hpp"

#include "core/shell/desktop/toolkit.hpp"

namespace tessaly {
namespace {

class UnavailableClipboard final : public core::os::Clipboard {
 public:
  core::Result<std::string> read_text() override { return core::fail(std::string(core::os::kClipboardUnavailable)); }
  core::Status write_text(const std::string&) override {
    return core::fail(std::string(core::os::kClipboardUnavailable));
  }
  core::Result<core::os::ClipboardImage> read_image() override {
    return core::fail(std::string(core::os::kClipboardUnavailable));
  }
};

core::os::Clipboard& unavailable() {
  static UnavailableClipboard none;
  return none;
}

}  // namespace

void DesktopClipboard::attach(core::shell::Application* app) {
  std::lock_guard lock(mutex_);
  app_ = app;
}

void DesktopClipboard::with(std::function<void(core::os::Clipboard&)> use) {
  std::unique_lock lock(mutex_);
  if (!app_) {
    lock.unlock();
    return use(unavailable());
  }
  app_->main_thread().post([this, use = std::move(use)] { use(on_main_thread()); });
}

core::os::Clipboard& DesktopClipboard::on_main_thread() {
  if (clipboard_) return *clipboard_;
  std::unique_lock lock(mutex_);
  // Headless runs never load the toolkit just for a clipboard they cannot have.
  if (!app_ || app_->headless()) return unavailable();
  lock.unlock();
  auto toolkit = core::shell::load_toolkit();
  if (!toolkit) return unavailable();
  clipboard_ = (*toolkit)->clipboard();
  return clipboard_ ? *clipboard_ : unavailable();
}

}  // namespace tessaly
