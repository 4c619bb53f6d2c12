#include "core/os/global_input/linux/xrecord_listener.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/record.h>
// Xlib's own name for its int results would hide ours.
#undef Status

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "core/os/global_input/linux/key_names.hpp"

namespace core::os::global_input {
namespace {

std::chrono::milliseconds monotonic_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// Every keycode's name, read once from the keyboard description.
std::vector<std::string> keycode_names(Display* display) {
  int min_code = 8;
  int max_code = 255;
  XDisplayKeycodes(display, &min_code, &max_code);
  std::vector<std::string> names(static_cast<std::size_t>(max_code) + 1);
  XkbDescPtr desc = XkbGetMap(display, 0, XkbUseCoreKbd);
  if (desc && XkbGetNames(display, XkbKeyNamesMask, desc) != Success) {
    XkbFreeKeyboard(desc, 0, True);
    desc = nullptr;
  }
  for (int code = min_code; code <= max_code; ++code) {
    std::string place;
    if (desc && desc->names && desc->names->keys) {
      const char* raw = desc->names->keys[code].name;
      place.assign(raw, strnlen(raw, XkbKeyNameLength));
    }
    const KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0);
    names[static_cast<std::size_t>(code)] = key_name(place, sym, static_cast<unsigned>(code));
  }
  if (desc) XkbFreeKeyboard(desc, 0, True);
  return names;
}

InputEvent button_event(bool press, unsigned detail) {
  InputEvent event;
  event.kind = press ? Kind::button_press : Kind::button_release;
  switch (detail) {
    case 1: event.button = Button::left; break;
    case 2: event.button = Button::middle; break;
    case 3: event.button = Button::right; break;
    case 4: case 5: case 6: case 7: event.kind = Kind::wheel; break;
    default:
      event.button = Button::other;
      event.button_number = static_cast<std::uint8_t>(detail);
  }
  return event;
}

class XRecordListener final : public Listener {
 public:
  ~XRecordListener() override { close(); }

  Status listen(const Callback& callback) override {
    if (auto opened = open(); !opened) {
      close();
      std::lock_guard lock(mutex_);
      return stopping_ ? Status{} : opened;
    }
    callback_ = &callback;
    // Blocks until the recording is disabled (stop()) or fails.
    const bool enabled =
        XRecordEnableContext(data_, context_, &XRecordListener::on_data, reinterpret_cast<XPointer>(this));
    callback_ = nullptr;
    close();
    std::lock_guard lock(mutex_);
    if (stopping_) return {};
    if (!enabled) return core::fail("the X server refused to start recording input");
    return core::fail("the X input recording ended");
  }

  void stop() override {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (control_ && context_) {
      XRecordDisableContext(control_, context_);
      XFlush(control_);
    }
  }

 private:
  Status open() {
    const char* display_name = std::getenv("DISPLAY");
    const std::string shown = display_name ? display_name : "";
    if (shown.empty()) return core::fail("no X display (DISPLAY is not set)");
    std::lock_guard lock(mutex_);
    control_ = XOpenDisplay(nullptr);
    if (!control_) return core::fail("cannot open the X display \"" + shown + "\"");
    int major = 0;
    int minor = 0;
    if (!XRecordQueryVersion(control_, &major, &minor))
      return core::fail("the X display \"" + shown + "\" has no RECORD extension");
    names_ = keycode_names(control_);
    data_ = XOpenDisplay(nullptr);
    if (!data_) return core::fail("cannot open the X display \"" + shown + "\"");
    XRecordRange* range = XRecordAllocRange();
    if (!range) return core::fail("out of memory for the X input recording");
    range->device_events.first = KeyPress;
    range->device_events.last = ButtonRelease;
    XRecordClientSpec clients = XRecordAllClients;
    context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
    XFree(range);
    if (!context_) return core::fail("the X server refused an input recording");
    XSync(control_, False);
    if (stopping_) return core::fail("stopped");
    return {};
  }

  void close() {
    std::lock_guard lock(mutex_);
    if (control_ && context_) XRecordFreeContext(control_, context_);
    context_ = 0;
    if (data_) XCloseDisplay(data_);
    if (control_) XCloseDisplay(control_);
    data_ = nullptr;
    control_ = nullptr;
  }

  static void on_data(XPointer closure, XRecordInterceptData* data) {
    auto* self = reinterpret_cast<XRecordListener*>(closure);
    if (data->category == XRecordFromServer && data->data_len * 4 >= 2 && self->callback_) {
      const int type = data->data[0] & 0x7f;
      const unsigned detail = data->data[1];
      InputEvent event;
      if (type == KeyPress || type == KeyRelease) {
        event.kind = type == KeyPress ? Kind::key_press : Kind::key_release;
        event.key = detail < self->names_.size() ? self->names_[detail]
                                                 : "Unknown(" + std::to_string(detail) + ")";
      } else if (type == ButtonPress || type == ButtonRelease) {
        event = button_event(type == ButtonPress, detail);
      } else {
        XRecordFreeData(data);
        return;
      }
      event.at = monotonic_now();
      // Wheel releases carry nothing a listener wants.
      if (!(event.kind == Kind::wheel && type == ButtonRelease)) (*self->callback_)(event);
    }
    XRecordFreeData(data);
  }

  std::mutex mutex_;
  Display* control_ = nullptr;
  Display* data_ = nullptr;
  XRecordContext context_ = 0;
  bool stopping_ = false;
  const Callback* callback_ = nullptr;
  std::vector<std::string> names_;
};

}  // namespace

std::unique_ptr<Listener> make_xrecord_listener() { return std::make_unique<XRecordListener>(); }

}  // namespace core::os::global_input
