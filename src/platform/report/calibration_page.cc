/*
 * Draws a one-page PDF in memory: rulers along the paper's edges, then each block with its
 * controls outlined and named, then the notes. calibration_pdf sets scale and offset once, so
 * everything after that, helpers included, works in thousandths of an inch. cairo keeps the first
 * error in its object and ignores later calls, which is why a few checks at the key points cover
 * all the drawing.
 */
#include "platform/report/calibration_page.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <memory>
#include <stdexcept>

#include "host/messages.h"
#include "host/run_name.h"

namespace kpl52::report {

namespace {

// A PDF point is 1/72 inch, so a paper 8500 thousandths wide comes to 612 points.
constexpr double kPointsPerThousandth = 72.0 / 1000.0;
constexpr double kLine = 4;      // thousandths of an inch
constexpr double kLabelEm = 60;  // the controls' names, about 4.3 points
constexpr double kNoteEm = 125;  // the lines about the printer, 9 points
constexpr int kTenth = 100;      // the ruler's step

// cairo calls this with each piece of the finished PDF; `closure` is the string that collects
// them.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void text_at(cairo_t* cr, double x, double baseline, const std::string& utf8) {
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, utf8.c_str());
}

// Ticks every tenth of an inch from the paper's edge, longer at the half and the whole inch,
// the whole inches numbered.
void ruler(cairo_t* cr, const Paper& paper, FontLibrary& fonts) {
  cairo_set_line_width(cr, kLine);
  cairo_set_font_face(cr, fonts.face("Tahoma", kWeightRegular, false));
  cairo_set_font_size(cr, kLabelEm * 1.5);
  // The ticks gather in one path, across the numbers drawn in between, and are stroked together
  // after both loops. 1000 gives a tick of 250, 1500 one of 160 and 1600 one of 90. Zero gets a
  // long tick but no number, since both rulers meet in that corner.
  for (int at = 0; at <= paper.width; at += kTenth) {
    const double length = at % 1000 == 0 ? 250 : at % 500 == 0 ? 160 : 90;
    cairo_move_to(cr, at, 0);
    cairo_line_to(cr, at, length);
    if (at % 1000 == 0 && at > 0) text_at(cr, at + 15, 250, std::to_string(at / 1000));
  }
  for (int at = 0; at <= paper.height; at += kTenth) {
    const double length = at % 1000 == 0 ? 250 : at % 500 == 0 ? 160 : 90;
    cairo_move_to(cr, 0, at);
    cairo_line_to(cr, length, at);
    if (at % 1000 == 0 && at > 0) text_at(cr, 15, at - 15, std::to_string(at / 1000));
  }
  cairo_stroke(cr);
}

void check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(
        say(_("cannot draw the calibration page: %s"), cairo_status_to_string(status)));
}

}  // namespace

std::string calibration_pdf(const CalibrationPage& page, FontLibrary& fonts) {
  // Declared before the surface so that it is destroyed after it: the surface may still write into
  // it while being destroyed, also when a check throws.
  std::string pdf;
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_pdf_surface_create_for_stream(append, &pdf,
                                          page.page.paper.width * kPointsPerThousandth,
                                          page.page.paper.height * kPointsPerThousandth),
      &cairo_surface_destroy);
  // cairo never returns null here; a failed creation gives a surface in an error state, which must
  // be asked for.
  check(cairo_surface_status(surface.get()));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, kRunName);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, "KPL52 alineaci\u00f3n");
  {
    // The inner scope releases the context before the surface is finished below.
    const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> owner(cairo_create(surface.get()),
                                                                   &cairo_destroy);
    cairo_t* cr = owner.get();
    FontLibrary::apply_options(cr);
    cairo_scale(cr, kPointsPerThousandth, kPointsPerThousandth);
    // Translating after scaling makes the offset count in thousandths of an inch too. It moves the
    // rulers along with the blocks.
    cairo_translate(cr, page.offset.x, page.offset.y);
    cairo_set_source_rgb(cr, 0, 0, 0);
    ruler(cr, page.page.paper, fonts);

    cairo_set_font_face(cr, fonts.face("Tahoma", kWeightRegular, false));
    for (int b = 0; b < page.blocks; ++b) {
      const double left = page.page.area_x;
      // The blocks are stacked without a gap: with area_y 250 and a band height of 3500, the
      // second one starts at 3750.
      const double top = page.page.area_y + static_cast<double>(b) * page.band_height;
      // The block, dashed.
      const double dash[] = {60, 40};
      // Dashes of 60 with gaps of 40, in thousandths of an inch.
      cairo_set_dash(cr, dash, 2, 0);
      cairo_set_line_width(cr, kLine * 2);
      cairo_rectangle(cr, left, top, page.band_width, page.band_height);
      cairo_stroke(cr);
      // Back to solid lines, or the control boxes would be dashed as well.
      cairo_set_dash(cr, nullptr, 0, 0);
      // Each control, named inside its top left corner.
      cairo_set_line_width(cr, kLine);
      // Set again for each block, because the block's title below leaves the larger size behind.
      // The extents read next depend on it.
      cairo_set_font_size(cr, kLabelEm);
      cairo_font_extents_t fe;
      cairo_font_extents(cr, &fe);
      for (const ControlBox& c : page.controls) {
        cairo_rectangle(cr, left + c.x, top + c.y, c.size.width, c.size.height);
        cairo_stroke(cr);
        // Text is placed by its baseline, so the font's ascent is added to keep the name's top
        // inside the box.
        text_at(cr, left + c.x + kLine, top + c.y + kLine + fe.ascent, c.name);
      }
      cairo_set_font_size(cr, kNoteEm);
      text_at(cr, left + 300, top + 150, "Bloque " + std::to_string(b + 1));
    }
    // What the page was drawn with, in the first block's free space on the cheque side.
    cairo_set_font_size(cr, kNoteEm);
    double y = page.page.area_y + 2300;
    for (const std::string& note : page.notes) {
      text_at(cr, page.page.area_x + 1000, y, note);
      // Each note moves down 175 thousandths: the first stands 2300 below the area's top, the
      // second 2475.
      y += kNoteEm * 1.4;
    }
    cairo_show_page(cr);
    // Catches an error from any drawing call above, while the context that recorded it still
    // exists.
    check(cairo_status(cr));
  }
  // Finishing writes what remains of the PDF through append, so the text is complete only after
  // this call, and a failure in that last step shows only in the check that follows.
  cairo_surface_finish(surface.get());
  check(cairo_surface_status(surface.get()));
  return pdf;
}

}  // namespace kpl52::report
