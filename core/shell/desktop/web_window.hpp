#pragma once
// A window on a desktop: a GtkWindow holding a WebKit web view that loads
// the window's page from the bridge. Create and use on the GTK main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/shell/desktop/window.hpp"

namespace core::shell {

struct WebWindowSetup {
  WindowConfig config;
  std::string title;
  std::string url;     // the page, with its token
  std::string origin;  // "http://127.0.0.1:<port>": the only pages that load
  // A link the user followed to outside the origin.
  std::function<void(const std::string& uri)> open_outside;
  // The user asked to close the window (its close button, the window
  // manager); nothing closes unless this decides so.
  std::function<void(const std::string& label)> close_requested;
  // Files another program dropped on the page, with the configuration's
  // drag_drop on: the drop's URIs as it carried them and where it landed,
  // in the window's pixels.
  std::function<void(const std::vector<std::string>& uris, int x, int y)> files_dropped;
};

std::unique_ptr<Window> make_web_window(WebWindowSetup setup);

}  // namespace core::shell
