/*
 * Serves the clipboard interface from GTK's CLIPBOARD selection. Each call looks the selection up
 * afresh and answers that the clipboard is unavailable while there is no display. Reads wait for
 * the program that owns the content, copy the answer into the program's own types and then release
 * what GTK handed over. Images take one more step, which brings them to tightly packed RGBA.
 */
#include "core/os/clipboard/linux/gtk_clipboard.hpp"

#include <gtk/gtk.h>

#include <cstring>
#include <optional>

namespace core::os {
namespace {

// None before GTK has opened a display.
GtkClipboard* clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  return display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
}

std::unexpected<Error> unavailable() { return fail(std::string(kClipboardUnavailable)); }

// Pixbufs pad their rows and may lack alpha; ours do neither.
Result<ClipboardImage> to_rgba(GdkPixbuf* image) {
  // The copy below assumes one byte a channel, so other layouts are refused before any conversion.
  if (gdk_pixbuf_get_colorspace(image) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(image) != 8)
    return fail("clipboard image: not 8-bit RGB");
  // Both branches leave one reference to release: an image with alpha gains one, and one without
  // is converted to a new pixbuf. FALSE means that no colour is made transparent, so the added
  // alpha is opaque.
  GdkPixbuf* with_alpha = gdk_pixbuf_get_has_alpha(image) ? GDK_PIXBUF(g_object_ref(image))
                                                          : gdk_pixbuf_add_alpha(image, FALSE, 0, 0, 0);
  if (!with_alpha) return fail("clipboard image: cannot convert to RGBA");
  ClipboardImage out{gdk_pixbuf_get_width(with_alpha), gdk_pixbuf_get_height(with_alpha), {}};
  const size_t row = static_cast<size_t>(out.width) * 4;
  const int stride = gdk_pixbuf_get_rowstride(with_alpha);
  const guint8* pixels = gdk_pixbuf_read_pixels(with_alpha);
  out.rgba.resize(row * static_cast<size_t>(out.height));
  // Copied row by row because the stride can exceed the row's pixels: with a width of 3, a row
  // gives 12 bytes, and the next one starts a whole stride further on.
  for (int y = 0; y < out.height; ++y)
    std::memcpy(out.rgba.data() + row * static_cast<size_t>(y), pixels + static_cast<ptrdiff_t>(stride) * y, row);
  g_object_unref(with_alpha);
  return out;
}

class GtkClipboardAccess final : public Clipboard {
 public:
  Result<std::string> read_text() override {
    GtkClipboard* c = clipboard();
    if (!c) return unavailable();
    // The wait runs the GTK main loop, so other events and timers may be handled before this
    // returns. The same holds for the image and URI reads.
    gchar* text = gtk_clipboard_wait_for_text(c);
    if (!text) return fail(std::string(kClipboardNoText));
    std::string out(text);
    g_free(text);
    return out;
  }

  Status write_text(const std::string& text) override {
    GtkClipboard* c = clipboard();
    if (!c) return unavailable();
    // The length is passed explicitly, so GTK doesn't look for a terminating null.
    gtk_clipboard_set_text(c, text.data(), static_cast<gint>(text.size()));
    // Lets a clipboard manager keep the text after this program ends.
    gtk_clipboard_set_can_store(c, nullptr, 0);
    return {};
  }

  Result<ClipboardImage> read_image() override {
    GtkClipboard* c = clipboard();
    if (!c) return unavailable();
    GdkPixbuf* image = gtk_clipboard_wait_for_image(c);
    if (!image) return fail(std::string(kClipboardNoImage));
    auto out = to_rgba(image);
    // to_rgba has copied the pixels and dropped its own reference, so this releases the one the
    // wait returned, also when the conversion failed.
    g_object_unref(image);
    return out;
  }

  // A file manager offers what it copied as a list of URIs.
  Result<std::string> read_file_path() override {
    GtkClipboard* c = clipboard();
    if (!c) return unavailable();
    gchar** uris = gtk_clipboard_wait_for_uris(c);
    std::optional<std::string> path;
    // The list is null when the clipboard offers no URIs, and otherwise ends with a null entry.
    // The loop stops at the first URI that yields a path.
    for (gchar** uri = uris; uri && *uri && !path; ++uri) {
      // Only local files have a path; other URIs are passed over.
      if (gchar* local = g_filename_from_uri(*uri, nullptr, nullptr)) {
        path = local;
        g_free(local);
      }
    }
    // Accepts null, so an absent list needs no branch of its own.
    g_strfreev(uris);
    if (!path) return fail(std::string(kClipboardNoFile));
    return *path;
  }
};

}  // namespace

// Needs no display yet: the object holds no GTK handle and starts to work once a display is open.
std::unique_ptr<Clipboard> make_gtk_clipboard() { return std::make_unique<GtkClipboardAccess>(); }

}  // namespace core::os
