#pragma once
// Files dragged from another program onto a web view: the drop is taken
// before WebKit sees it (WebKit would load the file in place of the page),
// and its URIs reach the callback with the drop position in the view's
// pixels. Drags that start inside the application, and drags without a URI
// list, stay WebKit's. Main thread only.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace core::shell {

using OnUriDrop = std::function<void(const std::vector<std::string>& uris, int x, int y)>;

// The handlers live as long as the view.
void take_file_drops(GtkWidget* view, OnUriDrop on_drop);

}  // namespace core::shell
