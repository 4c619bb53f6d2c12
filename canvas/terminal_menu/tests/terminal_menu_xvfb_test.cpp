// The terminal menu as GTK shows it on a virtual X server, and Paste and
// Copy through GTK's clipboard: a copied file, text, and an image saved as
// a PNG that GdkPixbuf reads back.

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "canvas/terminal_menu/terminal_menu.hpp"
#include "core/os/clipboard/linux/gtk_clipboard.hpp"
#include "core/os/tests/gui/gtk_on_xvfb.hpp"
#include "core/shell/desktop/context_menu.hpp"
#include "core/testing/temp_env.hpp"

namespace tessaly::terminal_menu {
namespace {

using core::json::Json;
using core::shell::RecordingEmitter;

// Runs the GTK events that are already queued and returns without waiting for later ones.
void run_pending() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// What a file manager offers for a copied file: a list of URIs.
void put_uri_list(const std::string& uris) {
  // GTK calls the lambda when the data is asked for, after this function has returned, so the text
  // needs static storage. As a plain C callback the lambda can capture nothing, and it reaches the
  // text because it is static.
  static std::string offered;
  offered = uris;
  static const GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_clipboard_set_with_data(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), &target, 1,
      [](GtkClipboard*, GtkSelectionData* data, guint, gpointer) {
        // 8 is the number of bits in a unit, so the length is counted in bytes.
        gtk_selection_data_set(data, gdk_atom_intern_static_string("text/uri-list"), 8,
                               reinterpret_cast<const guchar*>(offered.data()), static_cast<gint>(offered.size()));
      },
      nullptr, nullptr);
}

// Runs the same handler as the page's menu against GTK's real clipboard. Requests must be stored
// for pane p1 to match pasted, and the fixed clock decides the name of the saved image.
class TerminalMenuOnXvfb : public core::os::GtkOnXvfb {
 protected:
  std::vector<RecordingEmitter::Emitted> pick(std::string_view id) {
    RecordingEmitter events;
    handle_menu_event(slot_, id, {*clipboard_, image_dir_, clock_}, events);
    return events.emitted();
  }
  static RecordingEmitter::Emitted pasted(const std::string& text) {
    return {std::nullopt, "terminal:paste", Json{{"pane_id", "p1"}, {"text", text}}};
  }

  core::testing::TempDir dir_;
  const std::filesystem::path image_dir_ = dir_.path() / "runtime";
  core::ManualClock clock_{1'760'000'000'000};
  std::unique_ptr<core::os::Clipboard> clipboard_ = core::os::make_gtk_clipboard();
  TerminalMenuSlot slot_;
};

TEST_F(TerminalMenuOnXvfb, MenuShowsItsItemsAndReportsThePickedOne) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
  EXPECT_FALSE(core::shell::popup_context_menu(window, menu_items(""), {}));  // not on screen yet
  gtk_widget_show_all(window);
  // The X server maps the window some time after it is shown, so this handles events until it is
  // viewable, for at most 200 rounds of 10 ms, about 2 seconds.
  for (int i = 0; i < 200 && !gdk_window_is_viewable(gtk_widget_get_window(window)); ++i) {
    run_pending();
    g_usleep(10'000);
  }

  std::vector<std::string> picked;
  auto shown = core::shell::popup_context_menu(window, menu_items("selected"),
                                               [&](const std::string& id) { picked.push_back(id); });
  ASSERT_TRUE(shown) << shown.error().message();
  // GTK owns this list, so it is not freed here; the children list below is a fresh one that the
  // caller must free.
  GList* menus = gtk_menu_get_for_attach_widget(window);
  ASSERT_EQ(g_list_length(menus), 1u);
  GtkWidget* menu = GTK_WIDGET(menus->data);
  EXPECT_TRUE(gtk_widget_get_visible(menu));

  std::vector<std::string> labels;
  GtkWidget* paste = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* c = children; c; c = c->next) {
    GtkWidget* item = GTK_WIDGET(c->data);
    // A separator is a menu item too, so it is told apart first and given a label of its own.
    const char* label = GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    labels.emplace_back(label);
    if (labels.back() == "Paste") paste = item;
  }
  // Frees the list alone; the menu keeps its items, so paste stays valid for the activation below.
  g_list_free(children);
  EXPECT_EQ(labels, (std::vector<std::string>{"Copy", "Paste", "-", "Clear"}));
  ASSERT_NE(paste, nullptr);

  // As a click does: the menu closes, then the item is activated.
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), paste, TRUE);
  run_pending();
  EXPECT_EQ(picked, std::vector<std::string>{"term_paste"});
  EXPECT_EQ(gtk_menu_get_for_attach_widget(window), nullptr);  // gone once closed
  gtk_widget_destroy(window);
}

TEST_F(TerminalMenuOnXvfb, PasteAndCopyGoThroughTheDesktopClipboard) {
  slot_.store({"p1", "copied selection"});
  EXPECT_TRUE(pick("term_copy").empty());
  EXPECT_EQ(clipboard_->read_text().value_or("?"), "copied selection");
  // Nothing else was put on the clipboard in between, so this reads back what Copy wrote.
  EXPECT_EQ(pick("term_paste"), std::vector{pasted("copied selection")});

  // Two files are offered, and the first one's path is pasted with %20 decoded to a blank.
  put_uri_list("file:///home/u/My%20Notes.md\r\nfile:///home/u/other\r\n");
  EXPECT_EQ(pick("term_paste"), std::vector{pasted("/home/u/My Notes.md")});

  // 3 RGBA pixels in one row, read back by another PNG decoder.
  const std::vector<guint8> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0};
  // With a single row there is no padding between rows to skip, so one copy of 3 * 4 = 12 bytes
  // fills the image.
  GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 3, 1);
  std::memcpy(gdk_pixbuf_get_pixels(image), rgba.data(), rgba.size());
  gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), image);
  // The clipboard took its own reference, so the image lives on there.
  g_object_unref(image);
  const auto file = image_dir_ / "tessaly-img-1760000000000.png";
  EXPECT_EQ(pick("term_paste"), std::vector{pasted(file.string())});
  EXPECT_EQ(core::testing::file_mode(file), 0600u);
  GdkPixbuf* saved = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(saved), 3);
  EXPECT_EQ(gdk_pixbuf_get_height(saved), 1);
  // Must hold before the pixels are read: without alpha a pixel has 3 bytes, and the 12 read below
  // would run past the row's 9 bytes of colour.
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(saved));
  const guint8* pixels = gdk_pixbuf_read_pixels(saved);
  // The last pixel is blue but fully transparent, so equality also shows that colour under zero
  // alpha survives the saving.
  EXPECT_EQ(std::vector<guint8>(pixels, pixels + rgba.size()), rgba);
  g_object_unref(saved);
}

}  // namespace
}  // namespace tessaly::terminal_menu
