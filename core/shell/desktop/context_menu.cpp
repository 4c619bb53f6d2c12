#include "core/shell/desktop/context_menu.hpp"

#include <string>

namespace core::shell {
namespace {

constexpr const char* kOnItemKey = "belmorix-on-item";
constexpr const char* kItemIdKey = "belmorix-item-id";

void on_activate(GtkMenuItem* item, gpointer menu) {
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  auto* on_item = static_cast<Window::OnMenuItem*>(g_object_get_data(G_OBJECT(menu), kOnItemKey));
  if (id && on_item && *on_item) (*on_item)(id);
}

// GTK closes the menu before it activates the item picked: the menu goes
// once the main loop is idle again, after the item's handler.
void on_deactivate(GtkMenuShell* menu, gpointer) {
  g_idle_add(
      [](gpointer m) {
        gtk_widget_destroy(GTK_WIDGET(m));
        return G_SOURCE_REMOVE;
      },
      menu);
}

}  // namespace

Status popup_context_menu(GtkWidget* over, const std::vector<os::MenuItem>& items, Window::OnMenuItem on_item) {
  GdkWindow* surface = over ? gtk_widget_get_window(over) : nullptr;
  if (!surface || !gdk_window_is_viewable(surface)) return fail("the window is not on screen");
  GtkWidget* menu = gtk_menu_new();
  g_object_set_data_full(G_OBJECT(menu), kOnItemKey, new Window::OnMenuItem(std::move(on_item)),
                         [](gpointer p) { delete static_cast<Window::OnMenuItem*>(p); });
  for (const auto& item : items) {
    GtkWidget* entry = item.is_separator() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.label.c_str());
    if (!item.is_separator()) {
      gtk_widget_set_sensitive(entry, item.enabled);
      g_object_set_data_full(G_OBJECT(entry), kItemIdKey, g_strdup(item.id.c_str()), g_free);
      g_signal_connect(entry, "activate", G_CALLBACK(on_activate), menu);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  gtk_widget_show_all(menu);
  gtk_menu_attach_to_widget(GTK_MENU(menu), over, nullptr);
  g_signal_connect(menu, "deactivate", G_CALLBACK(on_deactivate), nullptr);

  // Posted from a command, the menu has no click event to place it by: the
  // pointer's position over the window stands in for one.
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(surface)));
  GdkRectangle at{0, 0, 1, 1};
  if (pointer) gdk_window_get_device_position(surface, pointer, &at.x, &at.y, nullptr);
  gtk_menu_popup_at_rect(GTK_MENU(menu), surface, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  if (!gtk_widget_get_visible(menu)) {
    gtk_widget_destroy(menu);
    return fail("the menu could not be shown (no pointer grab)");
  }
  return {};
}

}  // namespace core::shell
