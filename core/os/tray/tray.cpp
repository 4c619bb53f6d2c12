/*
 * Compares only the eight leading signature bytes, so shorter input gives false.
 */
#include "core/os/tray/tray.hpp"

namespace core::os {

bool is_png(std::string_view png) { return png.starts_with("\x89PNG\r\n\x1a\n"); }

}  // namespace core::os
