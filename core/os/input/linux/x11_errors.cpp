#include "core/os/input/linux/x11_errors.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace core::os::input {

namespace {

struct Watched {
  std::optional<std::string> error;
  bool broken = false;
};

std::mutex watched_mutex;
// Never destroyed: connections kept in statics close during the process's
// exit, after a map built later would have gone.
std::map<Display*, Watched>& watched() {
  static auto* displays = new std::map<Display*, Watched>;
  return *displays;
}
XErrorHandler previous_handler = nullptr;

int keep_x_error(Display* display, XErrorEvent* event) {
  {
    std::lock_guard lock(watched_mutex);
    if (auto it = watched().find(display); it != watched().end()) {
      if (!it->second.error) {
        char text[256] = {};
        XGetErrorText(display, event->error_code, text, sizeof text);
        it->second.error = "X request " + std::to_string(event->request_code) + " failed: " + text;
      }
      return 0;
    }
  }
  return previous_handler ? previous_handler(display, event) : 0;
}

// Xlib's own handler for a broken connection ends the process, and so
// does the exit handler after it: on these connections both only take
// note.
XIOErrorHandler previous_io_handler = nullptr;

bool mark_broken(Display* display) {
  std::lock_guard lock(watched_mutex);
  auto it = watched().find(display);
  if (it == watched().end()) return false;
  it->second.broken = true;
  return true;
}

int keep_io_error(Display* display) {
  if (mark_broken(display)) return 0;
  return previous_io_handler ? previous_io_handler(display) : 0;
}

void exit_no_more(Display* display, void*) { (void)mark_broken(display); }

}  // namespace

void watch_x_errors(Display* display) {
  static std::once_flag installed;
  std::call_once(installed, [] {
    previous_handler = XSetErrorHandler(keep_x_error);
    previous_io_handler = XSetIOErrorHandler(keep_io_error);
  });
  XSetIOErrorExitHandler(display, exit_no_more, nullptr);
  std::lock_guard lock(watched_mutex);
  watched()[display] = Watched{};
}

void unwatch_x_errors(Display* display) {
  std::lock_guard lock(watched_mutex);
  watched().erase(display);
}

std::optional<std::string> take_x_error(Display* display) {
  std::lock_guard lock(watched_mutex);
  auto it = watched().find(display);
  if (it == watched().end()) return std::nullopt;
  return std::exchange(it->second.error, std::nullopt);
}

bool x_connection_broken(Display* display) {
  std::lock_guard lock(watched_mutex);
  auto it = watched().find(display);
  return it != watched().end() && it->second.broken;
}

}  // namespace core::os::input
