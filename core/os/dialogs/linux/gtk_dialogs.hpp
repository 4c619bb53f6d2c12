#pragma once
// GTK file choosers and message boxes; create and use them on the GTK main
// thread once GTK has a display.

#include <memory>

#include "core/os/dialogs/dialogs.hpp"

namespace core::os {

std::unique_ptr<Dialogs> make_gtk_dialogs();

}  // namespace core::os
