#include "platform/report/page_renderer.h"

#include <cairo-pdf.h>

#include <memory>
#include <stdexcept>

#include "platform/encoding/cp1252.h"
#include "platform/report/metafile_format.h"

namespace kpl52::report {
namespace {

constexpr double kPointsPerThousandth = 72.0 / 1000.0;

void check(cairo_status_t status, const std::string& what) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(what + ": " + cairo_status_to_string(status));
  }
}

}  // namespace

void draw_metafile(cairo_t* cr, const Metafile& page, FontLibrary& fonts) {
  FontLibrary::apply_options(cr);
  for (const auto& t : page.texts) {
    if (t.text.empty()) continue;
    double em = t.em;
    if (em <= 0) {
      const double cell = fonts.line(t.font, 1.0).height();
      em = cell > 0 ? t.cell_height / cell : t.cell_height;
    }
    if (em <= 0) continue;
    const std::string utf8 = encoding::utf8_from_cp1252(t.text);
    cairo_save(cr);
    if (t.clip) {
      cairo_rectangle(cr, t.clip->left, t.clip->top, t.clip->right - t.clip->left,
                      t.clip->bottom - t.clip->top);
      cairo_clip(cr);
    }
    cairo_set_font_face(cr, fonts.face(t.font.face, t.font.weight, t.font.italic));
    cairo_set_font_size(cr, em);
    const Colour c = t.font.colour.value_or(Colour{});
    cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(cr, utf8.c_str(), &te);

    double x = t.x;
    switch (t.align & wmf::kTaHorizontalMask) {
      case wmf::kTaRight:
        x -= te.x_advance;
        break;
      case wmf::kTaCenter:
        x -= te.x_advance / 2;
        break;
      default:
        break;
    }
    double baseline = t.y + fe.ascent;
    switch (t.align & wmf::kTaVerticalMask) {
      case wmf::kTaBaseline:
        baseline = t.y;
        break;
      case wmf::kTaBottom:
        baseline = t.y - fe.descent;
        break;
      default:
        break;
    }
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, utf8.c_str());
    if (t.font.underline || t.font.strikeout) {
      const double thickness = em / 16;
      cairo_set_line_width(cr, thickness);
      if (t.font.underline) {
        cairo_move_to(cr, x, baseline + em / 8);
        cairo_rel_line_to(cr, te.x_advance, 0);
      }
      if (t.font.strikeout) {
        cairo_move_to(cr, x, baseline - em / 4);
        cairo_rel_line_to(cr, te.x_advance, 0);
      }
      cairo_stroke(cr);
    }
    cairo_restore(cr);
  }
}

PdfDocument::PdfDocument(std::string path, FontLibrary& fonts)
    : path_(std::move(path)), fonts_(fonts) {}

PdfDocument::~PdfDocument() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

void PdfDocument::add_page(const Metafile& page) {
  const double width = page.paper.width * kPointsPerThousandth;
  const double height = page.paper.height * kPointsPerThousandth;
  if (!surface_) {
    surface_ = cairo_pdf_surface_create(path_.c_str(), width, height);
    check(cairo_surface_status(surface_), "cannot create " + path_);
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "KPL52");
    cr_ = cairo_create(surface_);
  } else {
    cairo_pdf_surface_set_size(surface_, width, height);
  }
  cairo_save(cr_);
  cairo_scale(cr_, kPointsPerThousandth, kPointsPerThousandth);
  draw_metafile(cr_, page, fonts_);
  cairo_restore(cr_);
  cairo_show_page(cr_);
  check(cairo_status(cr_), "cannot draw " + path_);
  ++pages_;
}

void PdfDocument::finish() {
  if (!surface_) throw std::runtime_error("a PDF document needs at least one page");
  cairo_destroy(cr_);
  cr_ = nullptr;
  cairo_surface_finish(surface_);
  const cairo_status_t status = cairo_surface_status(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  check(status, "cannot write " + path_);
}

void write_png(const Metafile& page, const std::string& path, double dpi, FontLibrary& fonts) {
  const double scale = dpi / 1000.0;
  const int width = static_cast<int>(page.paper.width * scale + 0.5);
  const int height = static_cast<int>(page.paper.height * scale + 0.5);
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), &cairo_surface_destroy);
  check(cairo_surface_status(surface.get()), "cannot draw " + path);
  {
    const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                                &cairo_destroy);
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_scale(cr.get(), scale, scale);
    draw_metafile(cr.get(), page, fonts);
  }
  check(cairo_surface_write_to_png(surface.get(), path.c_str()), "cannot write " + path);
}

}  // namespace kpl52::report
