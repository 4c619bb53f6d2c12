#pragma once
// The desktop's key and button events through the X server's RECORD
// extension, on two connections of the listener's own (one to control the
// recording, one that delivers it), opened when listening starts.

#include <memory>

#include "core/os/global_input/global_input.hpp"

namespace core::os::global_input {

// On the display named by DISPLAY.
std::unique_ptr<Listener> make_xrecord_listener();

}  // namespace core::os::global_input
