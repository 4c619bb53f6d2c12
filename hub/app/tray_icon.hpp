#pragma once
// The tray icon, compiled into the program.

#include <string_view>

namespace pellmoor::tray {

// A PNG image.
std::string_view icon_png();

}  // namespace pellmoor::tray
