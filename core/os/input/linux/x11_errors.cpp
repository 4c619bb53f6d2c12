#include "core/os/input/linux/x11_errors.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace core::os::input {

namespace {

std::mutex watched_mutex;
std::map<Display*, std::optional<std::string>>& watched() {
  static std::map<Display*, std::optional<std::string>> displays;
  return displays;
}
XErrorHandler previous_handler = nullptr;

int keep_x_error(Display* display, XErrorEvent* event) {
  {
    std::lock_guard lock(watched_mutex);
    if (auto it = watched().find(display); it != watched().end()) {
      if (!it->second) {
        char text[256] = {};
        XGetErrorText(display, event->error_code, text, sizeof text);
        it->second = "X request " + std::to_string(event->request_code) + " failed: " + text;
      }
      return 0;
    }
  }
  return previous_handler ? previous_handler(display, event) : 0;
}

}  // namespace

void watch_x_errors(Display* display) {
  static std::once_flag installed;
  std::call_once(installed, [] { previous_handler = XSetErrorHandler(keep_x_error); });
  std::lock_guard lock(watched_mutex);
  watched()[display] = std::nullopt;
}

void unwatch_x_errors(Display* display) {
  std::lock_guard lock(watched_mutex);
  watched().erase(display);
}

std::optional<std::string> take_x_error(Display* display) {
  std::lock_guard lock(watched_mutex);
  auto it = watched().find(display);
  if (it == watched().end()) return std::nullopt;
  return std::exchange(it->second, std::nullopt);
}

}  // namespace core::os::input
