#pragma once
// X protocol errors on the connections of this folder are kept for the
// caller to read instead of ending the process (Xlib's default); errors on
// any other connection go to the handler that was there before. A broken
// connection does not end the process either: its calls return from then
// on, and the connection reads as broken.

#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace core::os::input {

void watch_x_errors(Display* display);
void unwatch_x_errors(Display* display);
// The first error since the last call, as "<request> failed: <error text>".
std::optional<std::string> take_x_error(Display* display);
bool x_connection_broken(Display* display);

}  // namespace core::os::input
