// Another program's window that a test drags one file from, as a file
// manager would: it offers the file as text/uri-list, and says on standard
// output how far the drag has come, so the test moves the pointer on only
// when the drag is ready for it.
//
// usage: uri_drag_source X Y FILE
//   A 100 x 100 window at (X, Y) of the screen. Prints "ready" once it is on
//   screen, "dragging" once a drag from it has begun, "accepted" once the
//   window under the pointer takes the drop, and ends with the drag.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  say("ready");
  return FALSE;
}

void on_action_changed(GdkDragContext*, GdkDragAction action, gpointer) {
  if (action) say("accepted");
}

void on_drag_begin(GtkWidget*, GdkDragContext* context, gpointer) {
  g_signal_connect(context, "action-changed", G_CALLBACK(on_action_changed), nullptr);
  say("dragging");
}

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uri) {
  gchar* uris[] = {static_cast<gchar*>(uri), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

void on_drag_end(GtkWidget*, GdkDragContext*, gpointer) { gtk_main_quit(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: uri_drag_source X Y FILE\n");
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "uri_drag_source: no display\n");
    return 1;
  }
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(argv[3], nullptr, &error);
  if (!uri) {
    std::fprintf(stderr, "uri_drag_source: %s\n", error->message);
    return 1;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "uri drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
  // The event box has a window of its own for the button and motion events.
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);

  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  g_signal_connect(box, "drag-begin", G_CALLBACK(on_drag_begin), nullptr);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), uri);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), nullptr);

  gtk_widget_show_all(window);
  gtk_main();
  g_free(uri);
  return 0;
}
