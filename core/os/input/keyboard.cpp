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
  if (auto clicked = this->key(key, Direction::click); !clicked) return clicked;
  return this->key(modifier, Direction::release);
}

}  // namespace core::os::input
