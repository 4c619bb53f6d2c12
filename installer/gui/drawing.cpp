/*
 * Draws tiles and status marks onto a cairo context the caller provides, starting at its origin
 * and scaled to the size passed in. Two helpers carry the shared work: rounded_rect() only adds an
 * outline to the path and leaves filling to its caller, while symbol_disc() paints the disc and
 * leaves the pen ready for the symbol on it. Colour, pen and font settings stay changed on the
 * context afterwards.
 */
#include "installer/gui/drawing.hpp"

#include <cmath>
#include <map>

namespace belmorix_installer {
namespace {

void set(cairo_t* cr, Rgb c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// A filled circle of `c`, then white round strokes for the symbol on it.
void symbol_disc(cairo_t* cr, double size, Rgb c) {
  cairo_arc(cr, size / 2, size / 2, size / 2, 0, 2 * M_PI);
  set(cr, c);
  // Filling also clears the path, so the symbol's strokes start from an empty one.
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // Scales with the mark: 2.2 at a size of 20.
  cairo_set_line_width(cr, size * 0.11);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

}  // namespace

Rgb tint_for(const std::string& name) {
  static const std::map<std::string, Rgb> tints = {
      {"Pellmoor", colours::indigo}, {"Tessaly", colours::green},  {"Murmelle", colours::purple},
      {"Lockmere", colours::orange}, {"Neurovel", colours::blue}, {"Thinkrel", colours::teal},
      {"Belmorix Quorvex", colours::mint}};
  auto it = tints.find(name);
  // A name missing from the table, such as "Graphwick", gets the accent colour.
  return it == tints.end() ? colours::accent : it->second;
}

// Each pass takes one lead byte and then the continuation bytes (binary 10xxxxxx) after it, so no
// character is cut in half. "Pellmoor" gives "Pe"; a two-byte letter followed by an ASCII one
// gives three bytes.
std::string tile_letters(const std::string& name) {
  std::size_t end = 0;
  for (int chars = 0; chars < 2 && end < name.size(); ++chars) {
    ++end;
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
  }
  return name.substr(0, end);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double radius) {
  // Starts a separate outline, so no line is drawn from the previous point and several rectangles
  // can share one path.
  cairo_new_sub_path(cr);
  // With y pointing down, angles grow clockwise and -90 degrees is the top. Four quarter arcs run
  // from the top right corner round to the top left, and cairo joins them with the straight sides.
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void draw_letter_tile(cairo_t* cr, double size, Rgb tint, const std::string& text) {
  // Keeps the corner in proportion: radius 9 at a size of 38.
  rounded_rect(cr, 0, 0, size, size, size * 9 / 38);
  set(cr, tint, 0.12);
  cairo_fill(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  // Points become pixels at 96 per inch: at a size of 38, 13 pt is about 17.3 pixels.
  cairo_set_font_size(cr, size * 13 / 38 * 96 / 72);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text.c_str(), &ext);
  // Centres the visible ink. The bearings are the offset from the text origin to the ink's top
  // left corner, so they are taken off again.
  cairo_move_to(cr, (size - ext.width) / 2 - ext.x_bearing, (size - ext.height) / 2 - ext.y_bearing);
  set(cr, tint);
  cairo_show_text(cr, text.c_str());
}

void draw_suite_tile(cairo_t* cr, double size, double radius) {
  rounded_rect(cr, 0, 0, size, size, radius);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, size, size);
  cairo_pattern_add_color_stop_rgb(gradient, 0, colours::blue.r, colours::blue.g, colours::blue.b);
  cairo_pattern_add_color_stop_rgb(gradient, 1, colours::indigo.r, colours::indigo.g, colours::indigo.b);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  // Released after the fill; the context holds its own reference while the gradient is its source.
  cairo_pattern_destroy(gradient);
  // The grid: four rounded squares, 40 pt across in all at 80 pt.
  const double cell = size * 0.21, gap = size * 0.06, start = (size - 2 * cell - gap) / 2;
  cairo_set_source_rgb(cr, 1, 1, 1);
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col)
      rounded_rect(cr, start + col * (cell + gap), start + row * (cell + gap), cell, cell, cell * 0.22);
  // One fill paints all four cells, whose outlines were gathered in the same path.
  cairo_fill(cr);
}

void draw_pending_ring(cairo_t* cr, double size) {
  const double width = 1.5;
  // A stroke lies half on each side of its path, so the radius is reduced by half the width: 9.25
  // at a size of 20, with the outer edge exactly at 10.
  cairo_arc(cr, size / 2, size / 2, (size - width) / 2, 0, 2 * M_PI);
  cairo_set_line_width(cr, width);
  set(cr, colours::secondary, 0.3);
  cairo_stroke(cr);
}

void draw_done_mark(cairo_t* cr, double size) {
  // Must come first, as it also sets the white colour, line width and round ends for the tick.
  symbol_disc(cr, size, colours::green);
  cairo_move_to(cr, size * 0.28, size * 0.52);
  cairo_line_to(cr, size * 0.44, size * 0.68);
  cairo_line_to(cr, size * 0.73, size * 0.35);
  cairo_stroke(cr);
}

void draw_failed_mark(cairo_t* cr, double size) {
  symbol_disc(cr, size, colours::red);
  const double a = size * 0.33, b = size * 0.67;
  cairo_move_to(cr, a, a);
  cairo_line_to(cr, b, b);
  // A second move starts the other diagonal without a line joining the two; one stroke then draws
  // both.
  cairo_move_to(cr, b, a);
  cairo_line_to(cr, a, b);
  cairo_stroke(cr);
}

}  // namespace belmorix_installer
