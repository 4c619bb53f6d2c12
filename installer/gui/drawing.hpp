#pragma once
// What the window draws itself with cairo: tiles, the status marks.

#include <cairo.h>

#include <string>

namespace belmorix_installer {

struct Rgb {
  double r, g, b;
};

// The desktop palette the rows and the header use.
namespace colours {
inline constexpr Rgb blue{0.0, 0.478, 1.0};
inline constexpr Rgb indigo{0.345, 0.337, 0.839};
inline constexpr Rgb green{0.204, 0.780, 0.349};
inline constexpr Rgb red{1.0, 0.231, 0.188};
inline constexpr Rgb purple{0.686, 0.322, 0.871};
inline constexpr Rgb orange{1.0, 0.584, 0.0};
inline constexpr Rgb teal{0.188, 0.690, 0.780};
inline constexpr Rgb mint{0.0, 0.780, 0.745};
inline constexpr Rgb accent = blue;
inline constexpr Rgb secondary{0.235, 0.235, 0.263};
}  // namespace colours

// The colour of an entry's tile, by its name; the accent colour for a name
// without one of its own.
Rgb tint_for(const std::string& name);

// The first two characters of `name` (the whole of a shorter one), whole
// UTF-8 characters.
std::string tile_letters(const std::string& name);

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double radius);

// A tile of `size` filled with `tint` at 12 % and, centred on it, `text` in
// the tint (13 pt, semibold).
void draw_letter_tile(cairo_t* cr, double size, Rgb tint, const std::string& text);
// The suite's own tile: blue to indigo from the top-leading corner, a white
// two-by-two grid on it.
void draw_suite_tile(cairo_t* cr, double size, double radius);

// The status marks, each in a square of `size`.
void draw_pending_ring(cairo_t* cr, double size);
void draw_done_mark(cairo_t* cr, double size);
void draw_failed_mark(cairo_t* cr, double size);

}  // namespace belmorix_installer
