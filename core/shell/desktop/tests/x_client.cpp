// Kept apart from the tests: Xlib's macros (None, Status, Window) clash
// with the names of other headers.

#include "core/shell/desktop/tests/x_client.hpp"

#include <X11/Xlib.h>

namespace core::shell::testing {

bool ask_to_close(const std::string& title) {
  // A null name makes Xlib take the display from $DISPLAY, which VirtualDisplay has set. False is
  // returned when it cannot be opened.
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  ::Window root_return, parent, *children = nullptr, found = 0;
  unsigned count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &count)) {
    // Looks at direct children of the root only, which is where a top-level window stands while no
    // window manager has put it in a frame. The first match ends the search.
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(d, children[i], &name) && name) {
        if (title == name) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  if (found) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = found;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    // With format 32 the payload is read as longs: the first names the protocol, the second is the
    // time.
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(d, found, False, NoEventMask, &e);
    XFlush(d);
  }
  XCloseDisplay(d);
  return found != 0;
}

}  // namespace core::shell::testing
