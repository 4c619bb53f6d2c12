// Where a row's icon comes from, read as the row reads it.

#include <gtest/gtest.h>

#include "core/testing/temp_env.hpp"
#include "installer/gui/app_row.hpp"
#include "installer/tests/installer_fixture.hpp"

namespace belmorix_installer {
namespace {

using namespace belmorix_installer::testing;

// A PNG whose pixels are all `grey`, to tell the files apart once loaded.
std::string png_of(std::uint8_t grey) {
  // Four bytes a pixel, so 8 * 8 * 4 = 256 bytes, each first set to the grey.
  std::vector<std::uint8_t> pixels(8 * 8 * 4, grey);
  // Bytes 3, 7, 11 and so on are the alpha values. They are made opaque so that transparency has
  // no part in the colour read back.
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  return core::png::encode_rgba(8, 8, pixels).value_or("");
}

// The grey of the loaded icon's first pixel; none for the tile.
std::optional<int> loaded_grey(const AppEntry& entry, const std::optional<fs::path>& resources) {
  // A null result stands for the lettered tile. It is turned into nullopt so that a case can
  // expect the tile just as it expects a grey.
  GdkPixbuf* icon = load_row_icon(entry, resources);
  if (!icon) return std::nullopt;
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 38);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 38);
  // The first byte is the red of the top-left pixel. The source has one colour throughout, so
  // scaling it from 8 to 38 pixels does not change which file it points to.
  const int grey = gdk_pixbuf_get_pixels(icon)[0];
  g_object_unref(icon);
  return grey;
}

// Each case lays the files out anew and compares one number. 10 is the resource PNG, 20, 30 and 40
// are files in the application's icons folder, and none is the tile.
TEST(RowIcon, ComesFromTheResourcePngOrElseTheDirectorysDesktopEntry) {
  core::testing::TempDir temp;
  const fs::path resources = temp.path() / "resources", app = resources / "Apps" / "Tool";
  struct Case {
    const char* what;
    std::optional<std::string> resource_png;  // <resources>/tool.png
    std::optional<std::string> icon_key;      // the Icon line of app.desktop
    // filename picks the folder under Apps, and icon_name the resource PNG without its ending.
    std::optional<std::string> filename, icon_name;
    std::optional<int> grey;
  };
  const std::string invalid = "not an image";
  const std::vector<Case> cases = {
      {"resource PNG first", png_of(10), "tool", "Tool", "tool", 10},
      {"resource PNG that is no image: the tile", invalid, "tool", "Tool", "tool", std::nullopt},
      {"no resource PNG: the directory's", std::nullopt, "tool", "Tool", "tool", 20},
      {"Icon with .png kept", std::nullopt, "tool.png", "Tool", {}, 20},
      {"Icon with another ending gets .png", std::nullopt, "tool.svg", "Tool", {}, 30},
      {"no Icon key", std::nullopt, std::nullopt, "Tool", {}, std::nullopt},
      {"neither a resource name nor a directory", png_of(10), "tool", std::nullopt, std::nullopt, std::nullopt},
      {"no such directory", std::nullopt, "tool", "Other", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Without this, a tool.png written to resources by one case would still be there for the next
    // and hide the directory's icon.
    fs::remove_all(resources);
    write(app / "icons" / "tool.png", png_of(20));
    // For "Icon=tool.svg" the expected grey is 30, this file. A result of 40 would mean the name
    // was used without .png added.
    write(app / "icons" / "tool.svg.png", png_of(30));
    write(app / "icons" / "tool.svg", png_of(40));
    write(app / "app.desktop", "[Desktop Entry]\nName=Tool\n" + (c.icon_key ? "Icon=" + *c.icon_key + "\n" : ""));
    if (c.resource_png) write(resources / "tool.png", *c.resource_png);
    const AppEntry entry{"id", "Tool", "", c.filename, c.icon_name, {}};
    EXPECT_EQ(loaded_grey(entry, resources), c.grey) << c.what;
  }
  // The last case's files are still on disk here, so it is the absent folder argument that leads
  // to the tile.
  const AppEntry entry{"id", "Tool", "", "Tool", "tool", {}};
  EXPECT_EQ(loaded_grey(entry, std::nullopt), std::nullopt) << "no resource folder";
}

TEST(RowIcon, TheTileShowsTheFirstTwoCharacters) {
  struct Case {
    const char* name;
    const char* letters;
  };
  for (const auto& c : {Case{"Graphwick", "Gr"}, Case{"X", "X"}, Case{"", ""}, Case{"\u00c9t\u00e9", "\u00c9t"},
                        Case{"\u2014\u2014\u2014", "\u2014\u2014"}})
    EXPECT_EQ(tile_letters(c.name), c.letters) << c.name;
}

}  // namespace
}  // namespace belmorix_installer
