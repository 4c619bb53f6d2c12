#pragma once
// Every key and mouse-button press and release of the whole desktop, handed
// to a callback on the thread that listens. Keys are named as the hotkey
// settings name them ("KeyQ", "AltGr", "Unknown(62)"); buttons by kind, the
// others by their number.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/base/error.hpp"

namespace core::os::global_input {

enum class Kind { key_press, key_release, button_press, button_release, mouse_move, wheel };
enum class Button { none, left, right, middle, other };

struct InputEvent {
  Kind kind = Kind::key_press;
  std::string key;  // key events only
  Button button = Button::none;
  std::uint8_t button_number = 0;  // Button::other only
  // When it happened, on a monotonic clock.
  std::chrono::milliseconds at{0};
};

using Callback = std::function<void(const InputEvent&)>;

class Listener {
 public:
  virtual ~Listener() = default;
  // Calls `callback` on this thread for every event until listening fails
  // or stop() is called; returns why it ended (stop() ends it with
  // success).
  virtual Status listen(const Callback& callback) = 0;
  // From any thread: ends a running listen().
  virtual void stop() = 0;
};

}  // namespace core::os::global_input
