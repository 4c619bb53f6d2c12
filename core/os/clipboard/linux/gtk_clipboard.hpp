#pragma once
// The clipboard through GTK (the CLIPBOARD selection). Use it on the GTK
// main thread; a read waits for the owner's answer in a nested main loop.
// Without a display every call answers "clipboard unavailable".

#include <memory>

#include "core/os/clipboard/clipboard.hpp"

namespace core::os {

std::unique_ptr<Clipboard> make_gtk_clipboard();

}  // namespace core::os
