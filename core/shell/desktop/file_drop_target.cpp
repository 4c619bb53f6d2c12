#include "core/shell/desktop/file_drop_target.hpp"

namespace core::shell {
namespace {

struct DropTarget {
  OnUriDrop on_drop;
  // Set from the drop until its URIs arrive.
  bool awaiting_uris = false;
  int x = 0;
  int y = 0;
};

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

// Files from another program: a drag the application started itself (a
// link or an image the page drags) has a source widget and stays WebKit's.
bool is_file_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
  return false;
}

// The handlers below run before WebKit's own (the signals run last), and a
// handled motion or drop, or a stopped emission, never reaches WebKit.

gboolean drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!is_file_drag(context)) return FALSE;
  const bool copy_offered = (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY) != 0;
  gdk_drag_status(context, copy_offered ? GDK_ACTION_COPY : gdk_drag_context_get_suggested_action(context), time);
  return TRUE;
}

void drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer) {
  if (is_file_drag(context)) g_signal_stop_emission_by_name(view, "drag-leave");
}

gboolean drag_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  if (!is_file_drag(context)) return FALSE;
  auto* target = static_cast<DropTarget*>(data);
  target->awaiting_uris = true;
  target->x = x;
  target->y = y;
  gtk_drag_get_data(view, context, uri_list(), time);
  return TRUE;
}

void drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                        guint time, gpointer data) {
  auto* target = static_cast<DropTarget*>(data);
  if (!target->awaiting_uris || gtk_selection_data_get_target(selection) != uri_list()) return;
  target->awaiting_uris = false;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  std::vector<std::string> uris;
  if (gchar** list = gtk_selection_data_get_uris(selection)) {
    for (gchar** uri = list; *uri; ++uri) uris.emplace_back(*uri);
    g_strfreev(list);
  }
  gtk_drag_finish(context, !uris.empty(), FALSE, time);
  if (!uris.empty()) target->on_drop(uris, target->x, target->y);
}

}  // namespace

void take_file_drops(GtkWidget* view, OnUriDrop on_drop) {
  auto* target = new DropTarget{std::move(on_drop)};
  // Freed with the view, after its signal handlers are gone.
  g_object_set_data_full(G_OBJECT(view), "belmorix-file-drop", target,
                         [](gpointer p) { delete static_cast<DropTarget*>(p); });
  g_signal_connect(view, "drag-motion", G_CALLBACK(drag_motion), target);
  g_signal_connect(view, "drag-leave", G_CALLBACK(drag_leave), target);
  g_signal_connect(view, "drag-drop", G_CALLBACK(drag_drop), target);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(drag_data_received), target);
}

}  // namespace core::shell
