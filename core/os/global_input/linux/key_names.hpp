#pragma once
// The names of X keys: by their place on the keyboard (the XKB key name,
// "AD01" is KeyQ whatever the layout), else by the keysym of their first
// level (Alt_R is AltGr), else "Unknown(<keycode>)".

#include <string>
#include <string_view>

namespace core::os::global_input {

// `xkb_name` is the four-letter XKB key name (may be empty), `keysym` the
// key's first-level keysym (0 when none).
std::string key_name(std::string_view xkb_name, unsigned long keysym, unsigned keycode);

}  // namespace core::os::global_input
