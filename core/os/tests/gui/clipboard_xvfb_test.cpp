// The GTK clipboard on a virtual X server: text both ways, images read as
// unpadded RGBA whatever the pixbuf's layout, and the texts for what is
// not there.

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/os/clipboard/linux/gtk_clipboard.hpp"
#include "core/os/tests/gui/gtk_on_xvfb.hpp"

namespace core::os {
namespace {

// Before GTK has a display (this suite runs first in the program).
TEST(GtkClipboard, WithoutADisplayItIsUnavailable) {
  auto clipboard = make_gtk_clipboard();
  EXPECT_EQ(clipboard->read_text().error().message(), kClipboardUnavailable);
  EXPECT_EQ(clipboard->write_text("x").error().message(), kClipboardUnavailable);
  EXPECT_EQ(clipboard->read_image().error().message(), kClipboardUnavailable);
}

class GtkClipboardOnXvfb : public GtkOnXvfb {
 protected:
  // What another program copying an image would offer.
  static void put_image(int width, int height, bool alpha, const std::vector<guint8>& pixels) {
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    const int channels = alpha ? 4 : 3;
    const int stride = gdk_pixbuf_get_rowstride(image);
    guint8* rows = gdk_pixbuf_get_pixels(image);
    for (int y = 0; y < height; ++y)
      std::copy_n(pixels.begin() + y * width * channels, width * channels, rows + y * stride);
    gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), image);
    g_object_unref(image);
  }

  std::unique_ptr<Clipboard> clipboard_ = make_gtk_clipboard();
};

TEST_F(GtkClipboardOnXvfb, TextGoesBothWaysAndIsNoImage) {
  for (const std::string text : {"plain", "two\nlines, ünïcödé and a tab\t", " "}) {
    ASSERT_TRUE(clipboard_->write_text(text));
    EXPECT_EQ(clipboard_->read_text().value_or("<none>"), text);
  }
  EXPECT_EQ(clipboard_->read_image().error().message(), kClipboardNoImage);
}

TEST_F(GtkClipboardOnXvfb, ImagesAreReadAsRgbaRowsWithoutPadding) {
  struct Case {
    std::string what;
    int width, height;
    bool alpha;
    std::vector<guint8> pixels;
    std::vector<std::uint8_t> rgba;
  };
  const std::vector<Case> cases = {
      // 3 RGB pixels make a 9-byte row, which GdkPixbuf pads to 12.
      {"RGB, padded rows, made opaque",
       3, 2, false,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}},
      {"RGBA keeps its alpha", 2, 1, true, {200, 100, 50, 0, 9, 8, 7, 128}, {200, 100, 50, 0, 9, 8, 7, 128}},
  };
  for (const auto& c : cases) {
    put_image(c.width, c.height, c.alpha, c.pixels);
    auto image = clipboard_->read_image();
    ASSERT_TRUE(image) << c.what << ": " << image.error().message();
    EXPECT_EQ(*image, (ClipboardImage{c.width, c.height, c.rgba})) << c.what;
  }
  EXPECT_EQ(clipboard_->read_text().error().message(), kClipboardNoText);
}

}  // namespace
}  // namespace core::os
