// An image drawn onto a printed page in a box of its own: a facsimile signature on a cheque. It
// belongs to the printed page alone, never to the page images, which hold texts only.
#pragma once

#include <cairo.h>

#include <span>
#include <string>

namespace kpl52::report {

struct ImageStamp {
  std::string png;                          // the image file
  int x = 0, y = 0, width = 0, height = 0;  // its box, thousandths of an inch
};

// Draws each stamp's image fitted into its box (its proportions kept, centred), the box's point
// (x, y) falling on (scale * (x + offset_x), scale * (y + offset_y)). Throws std::runtime_error
// naming the file when an image cannot be read.
void draw_stamps(cairo_t* cr, std::span<const ImageStamp> stamps, double scale, double offset_x,
                 double offset_y);

// Why the file is no PNG image that can be drawn; empty when it is one.
std::string png_problem(const std::string& path);

}  // namespace kpl52::report
