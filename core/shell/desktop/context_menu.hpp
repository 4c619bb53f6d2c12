#pragma once
// A GTK context menu at the pointer over a widget's window, built on the
// main thread from plain items. It lives until it is closed, picked or not.

#include <gtk/gtk.h>

#include <vector>

#include "core/base/error.hpp"
#include "core/shell/desktop/window.hpp"

namespace core::shell {

Status popup_context_menu(GtkWidget* over, const std::vector<os::MenuItem>& items, Window::OnMenuItem on_item);

}  // namespace core::shell
