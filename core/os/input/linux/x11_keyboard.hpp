#pragma once
// The keyboard on XTest, over an X connection of its own to $DISPLAY.
// Characters the keyboard map lacks are put on spare key codes, all in one
// mapping change before the text is typed; the map is put back once the
// target has had time to read the keys with it.

#include <chrono>
#include <memory>

#include "core/base/sleeper.hpp"
#include "core/os/input/keyboard.hpp"

namespace core::os::input {

// How long a changed map stays after the last key, so that the focused
// window translates the keys with it and not with the map put back.
inline constexpr std::chrono::milliseconds kChangedMapHold{250};

Result<std::unique_ptr<Keyboard>> open_x11_keyboard(const Sleeper& sleeper = SystemSleeper::instance());

// Whether $DISPLAY opens and offers both XTEST (synthetic input) and RECORD
// (the desktop's key events): what driving other windows needs here.
bool x11_input_available();

}  // namespace core::os::input
