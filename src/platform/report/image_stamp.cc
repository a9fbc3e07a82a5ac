/*
 * Loads PNG files through cairo and paints them onto a page. draw_stamps() takes the stamps in
 * order, so a later one covers an earlier one, and puts each file through png_problem() before
 * loading it again to draw. Stamps ahead of a bad file are already painted when the exception
 * leaves.
 */
#include "platform/report/image_stamp.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "host/messages.h"

namespace kpl52::report {

namespace {

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

Surface load(const std::string& path) {
  // cairo returns a surface object even when loading fails; the failure is in its status, so that
  // is tested, not the pointer.
  return Surface(cairo_image_surface_create_from_png(path.c_str()));
}

}  // namespace

std::string png_problem(const std::string& path) {
  const Surface image = load(path);
  const cairo_status_t status = cairo_surface_status(image.get());
  if (status != CAIRO_STATUS_SUCCESS)
    return say(_("%s: not a PNG image that can be drawn (%s)"), path.c_str(),
               cairo_status_to_string(status));
  if (cairo_image_surface_get_width(image.get()) == 0 ||
      cairo_image_surface_get_height(image.get()) == 0)
    return say(_("%s: the image is empty"), path.c_str());
  return {};
}

void draw_stamps(cairo_t* cr, std::span<const ImageStamp> stamps, double scale, double offset_x,
                 double offset_y) {
  for (const ImageStamp& stamp : stamps) {
    if (const std::string problem = png_problem(stamp.png); !problem.empty())
      throw std::runtime_error(problem);
    const Surface image = load(stamp.png);
    const double w = cairo_image_surface_get_width(image.get());
    const double h = cairo_image_surface_get_height(image.get());
    const double box_w = scale * stamp.width, box_h = scale * stamp.height;
    // The smaller ratio fits both sides: a 216 by 43.2 box and a 600 by 300 image give min(0.36,
    // 0.144) = 0.144, so 86.4 by 43.2 is drawn with 64.8 free on the left and right.
    const double fit = std::min(box_w / w, box_h / h);
    const double left = scale * (stamp.x + offset_x) + (box_w - fit * w) / 2;
    const double top = scale * (stamp.y + offset_y) + (box_h - fit * h) / 2;
    // Without the save and restore, this stamp's translation and scale would carry over to the
    // next.
    cairo_save(cr);
    cairo_translate(cr, left, top);
    cairo_scale(cr, fit, fit);
    cairo_set_source_surface(cr, image.get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
}

}  // namespace kpl52::report
