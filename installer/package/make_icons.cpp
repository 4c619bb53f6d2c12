// Draws the images the installer's package carries: the suite icon and the
// catalogue's own icons into <resources>, one icon per application into
// <app icons> (named after its program).
//   installer_icons <resources> <app icons>

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "installer/gui/drawing.hpp"

namespace {

using namespace belmorix_installer;
namespace fs = std::filesystem;

constexpr int kSize = 256;

// An application's icon: its tint from a lighter top to the full colour,
// its first two letters in white.
void draw_app_icon(cairo_t* cr, const std::string& name) {
  const Rgb tint = tint_for(name);
  rounded_rect(cr, 8, 8, kSize - 16, kSize - 16, 52);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, kSize, kSize);
  cairo_pattern_add_color_stop_rgb(gradient, 0, 0.35 + 0.65 * tint.r, 0.35 + 0.65 * tint.g, 0.35 + 0.65 * tint.b);
  cairo_pattern_add_color_stop_rgb(gradient, 1, tint.r * 0.8, tint.g * 0.8, tint.b * 0.8);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);
  const std::string letters = tile_letters(name);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 104);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, letters.c_str(), &ext);
  cairo_move_to(cr, (kSize - ext.width) / 2 - ext.x_bearing, (kSize - ext.height) / 2 - ext.y_bearing);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_show_text(cr, letters.c_str());
}

template <class Draw>
bool write_png(const fs::path& file, Draw draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  draw(cr);
  cairo_destroy(cr);
  // Written beside and renamed, so a build never leaves half an image.
  const fs::path temp = file.string() + ".tmp";
  const bool ok = cairo_surface_write_to_png(surface, temp.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  std::error_code ec;
  if (ok) fs::rename(temp, file, ec);
  if (!ok || ec) std::fprintf(stderr, "installer_icons: cannot write %s\n", file.c_str());
  return ok && !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: installer_icons <resources> <app icons>\n");
    return 2;
  }
  const fs::path resources = argv[1], app_icons = argv[2];
  std::error_code ec;
  fs::create_directories(resources, ec);
  fs::create_directories(app_icons, ec);
  bool ok = write_png(resources / "suite-icon.png", [](cairo_t* cr) { draw_suite_tile(cr, kSize, kSize * 18.0 / 80); });
  const std::vector<std::pair<std::string, std::string>> catalogue = {
      {"tessaly", "Tessaly"}, {"graphwick", "Graphwick"}, {"belmorix-quorvex", "Belmorix Quorvex"}};
  for (const auto& [file, name] : catalogue)
    ok = write_png(resources / (file + ".png"), [&](cairo_t* cr) { draw_app_icon(cr, name); }) && ok;
  for (const char* name : {"Pellmoor", "Tessaly", "Murmelle", "Lockmere", "Neurovel", "Thinkrel"}) {
    std::string program = name;
    for (char& c : program) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ok = write_png(app_icons / (program + ".png"), [&](cairo_t* cr) { draw_app_icon(cr, name); }) && ok;
  }
  return ok ? 0 : 1;
}
