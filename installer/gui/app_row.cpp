/*
 * Builds the GTK widgets of one list row and switches its status mark. The constructor loads the
 * icon, lays out icon, texts and indicator from left to right, and ends in set_status(), which is
 * also how later changes are shown. The indicator is a stack holding a page for each status, so a
 * change only selects another page. Icon and marks are painted by draw handlers that call the
 * cairo functions of drawing.hpp.
 */
#include "installer/gui/app_row.hpp"

#include "installer/gui/styled_label.hpp"
#include "installer/icon_lookup.hpp"

namespace belmorix_installer {
namespace {

constexpr int kIconSize = 38;
constexpr int kMarkSize = 20;

// Both pointers are borrowed: the entry and the pixbuf must outlast the last draw of the icon
// area.
struct IconPaint {
  const AppEntry* app;
  GdkPixbuf* icon;
};

// Falls back to a tinted tile with the name's first letters when no icon was loaded. Returning
// TRUE ends the handling of the draw signal here.
gboolean paint_icon(GtkWidget*, cairo_t* cr, gpointer data) {
  const auto* paint = static_cast<const IconPaint*>(data);
  if (paint->icon) {
    gdk_cairo_set_source_pixbuf(cr, paint->icon, 0, 0);
    cairo_paint(cr);
  } else {
    draw_letter_tile(cr, kIconSize, tint_for(paint->app->name), tile_letters(paint->app->name));
  }
  return TRUE;
}

// The drawing function is a template argument, so each mark gets a plain C callback of its own and
// needs no user data.
template <void (*Draw)(cairo_t*, double)>
gboolean paint_mark(GtkWidget*, cairo_t* cr, gpointer) {
  Draw(cr, kMarkSize);
  return TRUE;
}

template <void (*Draw)(cairo_t*, double)>
GtkWidget* mark() {
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, kMarkSize, kMarkSize);
  g_signal_connect(area, "draw", G_CALLBACK(paint_mark<Draw>), nullptr);
  return area;
}

}  // namespace

// The caller owns the returned reference. A file that cannot be read as an image gives null too,
// as the error is not asked for.
GdkPixbuf* load_row_icon(const AppEntry& entry, const std::optional<std::filesystem::path>& resource_dir) {
  auto source = icon_source(entry, resource_dir);
  if (!source) return nullptr;
  // Stretched to the square, whatever its proportions.
  return gdk_pixbuf_new_from_file_at_scale(source->c_str(), kIconSize, kIconSize, FALSE, nullptr);
}

AppRow::AppRow(const AppEntry& app, AppInstallStatus status, const std::optional<std::filesystem::path>& resource_dir)
    : app_(app), icon_(load_row_icon(app, resource_dir)) {
  root_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 14);
  // A new widget has a floating reference; sinking it makes the row an owner, so root_ stays valid
  // even when a container lets go of it.
  g_object_ref_sink(root_);
  gtk_widget_set_size_request(root_, -1, 58);

  GtkWidget* icon = gtk_drawing_area_new();
  gtk_widget_set_size_request(icon, kIconSize, kIconSize);
  gtk_widget_set_valign(icon, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_start(icon, 20);
  auto* paint = new IconPaint{&app_, icon_};
  // GLib calls the deleter when the handler is disconnected, at the latest with the icon widget,
  // so paint lives exactly as long as it can be used.
  g_signal_connect_data(icon, "draw", G_CALLBACK(paint_icon), paint,
                        [](gpointer d, GClosure*) { delete static_cast<IconPaint*>(d); }, GConnectFlags(0));
  gtk_box_pack_start(GTK_BOX(root_), icon, FALSE, FALSE, 0);

  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_valign(texts, GTK_ALIGN_CENTER);
  // Shown as the catalogue holds them.
  GtkWidget* name = styled_label(app.name, "row-name");
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  gtk_box_pack_start(GTK_BOX(texts), name, FALSE, FALSE, 0);
  GtkWidget* subtitle = styled_label(app.subtitle, "row-subtitle");
  gtk_label_set_xalign(GTK_LABEL(subtitle), 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(subtitle), "dim-label");
  gtk_box_pack_start(GTK_BOX(texts), subtitle, FALSE, FALSE, 0);
  // The texts take all spare width, which pushes the indicator to the right edge.
  gtk_box_pack_start(GTK_BOX(root_), texts, TRUE, TRUE, 0);

  indicator_ = gtk_stack_new();
  gtk_stack_set_transition_type(GTK_STACK(indicator_), GTK_STACK_TRANSITION_TYPE_CROSSFADE);
  gtk_widget_set_valign(indicator_, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_end(indicator_, 20);
  // The page names must match what status_name() returns, because set_status() selects pages by
  // that string.
  gtk_stack_add_named(GTK_STACK(indicator_), mark<draw_pending_ring>(), "pending");
  // The spinner at 75 % of the 20 x 20 frame.
  spinner_ = gtk_spinner_new();
  gtk_widget_set_size_request(spinner_, 15, 15);
  gtk_widget_set_halign(spinner_, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(spinner_, GTK_ALIGN_CENTER);
  GtkWidget* spinner_frame = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_size_request(spinner_frame, kMarkSize, kMarkSize);
  gtk_box_set_center_widget(GTK_BOX(spinner_frame), spinner_);
  gtk_stack_add_named(GTK_STACK(indicator_), spinner_frame, "installing");
  gtk_stack_add_named(GTK_STACK(indicator_), mark<draw_done_mark>(), "done");
  gtk_stack_add_named(GTK_STACK(indicator_), mark<draw_failed_mark>(), "failed");
  gtk_box_pack_end(GTK_BOX(root_), indicator_, FALSE, FALSE, 0);
  // Comes before set_status() because a GtkStack only switches to a child that is already visible.
  gtk_widget_show_all(root_);
  set_status(status);
}

AppRow::~AppRow() {
  // The widgets go first: if this was the last reference, their draw handlers are gone before the
  // pixbuf they use is released.
  g_object_unref(root_);
  if (icon_) g_object_unref(icon_);
}

void AppRow::set_status(AppInstallStatus status) {
  // Only the finished mark fades in; the others show at once.
  gtk_stack_set_transition_duration(GTK_STACK(indicator_), status == AppInstallStatus::done ? 200 : 0);
  gtk_stack_set_visible_child_name(GTK_STACK(indicator_), status_name(status));
  // The spinner runs only while its page is shown, so hidden rows do not keep an animation going.
  if (status == AppInstallStatus::installing)
    gtk_spinner_start(GTK_SPINNER(spinner_));
  else
    gtk_spinner_stop(GTK_SPINNER(spinner_));
}

}  // namespace belmorix_installer
