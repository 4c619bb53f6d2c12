#include "core/os/input/keyboard.hpp"

namespace core::os::input {

std::string simulation_failed(std::string_view reason) {
  return "simulating input failed: (" + std::string(reason) + ")";
}

std::string no_connection(std::string_view reason) {
  return "no connection could be established: (" + std::string(reason) + ")";
}

Status Keyboard::chord(NamedKey modifier, Key key) {
  if (auto pressed = this->key(modifier, Direction::press); !pressed) return pressed;
  // A modifier left down would turn the user's next keys into shortcuts: it
  // goes up even when the key between failed.
  auto clicked = this->key(key, Direction::click);
  auto released = this->key(modifier, Direction::release);
  return clicked ? released : clicked;
}

}  // namespace core::os::input
