#include "platform/report/page_renderer.h"

#include <cairo-pdf.h>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/messages.h"
#include "platform/files/output_file.h"
#include "platform/report/metafile_format.h"

namespace kpl52::report {
namespace {

constexpr double kPointsPerThousandth = 72.0 / 1000.0;

// cairo's failures a clerk can meet, in the clerk's words; cairo's own for the others.
std::string status_text(cairo_status_t status) {
  switch (status) {
    case CAIRO_STATUS_WRITE_ERROR:
      return _("the file could not be written");
    case CAIRO_STATUS_NO_MEMORY:
      return _("out of memory");
    case CAIRO_STATUS_FILE_NOT_FOUND:
      return _("the file was not found");
    case CAIRO_STATUS_READ_ERROR:
      return _("the file could not be read");
    default:
      return cairo_status_to_string(status);
  }
}

void check(cairo_status_t status, const std::string& what) {
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(what + ": " + status_text(status));
}

// cairo's output, into the output file.
cairo_status_t write_out(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<files::OutputFile*>(closure);
  return out->write(std::string_view(reinterpret_cast<const char*>(data), length))
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

void draw_metafile(cairo_t* cr, const Metafile& page, FontLibrary& fonts) {
  // The texts of one font, colour and clip are drawn together, as one run of glyphs placed from
  // the font's advances: a PDF page then holds a few text objects instead of one per text.
  struct Run {
    const FontMetrics* font;
    Colour colour;
    std::optional<Rect> clip;
    std::vector<cairo_glyph_t> glyphs;
  };
  struct Rule {
    double x, y, width, thickness;
    Colour colour;
  };
  std::vector<Run> runs;
  std::vector<Rule> rules;
  for (const auto& t : page.texts) {
    if (t.text.empty()) continue;
    double em = t.em;
    if (em <= 0) {
      const double cell = fonts.line(t.font, 1.0).height();
      em = cell > 0 ? t.cell_height / cell : t.cell_height;
    }
    if (em <= 0) continue;
    const FontMetrics& m = fonts.metrics(t.font, em);
    const Colour colour = t.font.colour.value_or(Colour{});
    const double advance = m.width(t.text);

    double x = t.x;
    switch (t.align & wmf::kTaHorizontalMask) {
      case wmf::kTaRight:
        x -= advance;
        break;
      case wmf::kTaCenter:
        x -= advance / 2;
        break;
      default:
        break;
    }
    double baseline = t.y + m.line.ascent;
    switch (t.align & wmf::kTaVerticalMask) {
      case wmf::kTaBaseline:
        baseline = t.y;
        break;
      case wmf::kTaBottom:
        baseline = t.y - m.line.descent;
        break;
      default:
        break;
    }
    Run* run = nullptr;
    for (auto& r : runs) {
      if (r.font == &m && r.colour == colour && r.clip == t.clip) {
        run = &r;
        break;
      }
    }
    if (!run) run = &runs.emplace_back(Run{&m, colour, t.clip, {}});
    double pen = x;
    for (const char c : t.text) {
      const auto b = static_cast<unsigned char>(c);
      run->glyphs.push_back({m.glyph[b], pen, baseline});
      pen += m.advance[b];
    }
    const double thickness = em / 16;
    if (t.font.underline) rules.push_back({x, baseline + em / 8, advance, thickness, colour});
    if (t.font.strikeout) rules.push_back({x, baseline - em / 4, advance, thickness, colour});
  }

  FontLibrary::apply_options(cr);
  for (const Run& run : runs) {
    cairo_save(cr);
    if (run.clip) {
      cairo_rectangle(cr, run.clip->left, run.clip->top, run.clip->right - run.clip->left,
                      run.clip->bottom - run.clip->top);
      cairo_clip(cr);
    }
    cairo_set_font_face(cr, run.font->face);
    cairo_set_font_size(cr, run.font->em);
    cairo_set_source_rgb(cr, run.colour.red / 255.0, run.colour.green / 255.0,
                         run.colour.blue / 255.0);
    cairo_show_glyphs(cr, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
    cairo_restore(cr);
  }
  for (const Rule& rule : rules) {
    cairo_set_source_rgb(cr, rule.colour.red / 255.0, rule.colour.green / 255.0,
                         rule.colour.blue / 255.0);
    cairo_set_line_width(cr, rule.thickness);
    cairo_move_to(cr, rule.x, rule.y);
    cairo_rel_line_to(cr, rule.width, 0);
    cairo_stroke(cr);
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
    if (!out_.open(path_)) throw std::runtime_error(out_.error());
    surface_ = cairo_pdf_surface_create_for_stream(write_out, &out_, width, height);
    check(cairo_surface_status(surface_), say(_("cannot create %s"), path_.c_str()));
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "KPL52");
    if (!title_.empty())
      cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title_.c_str());
    cr_ = cairo_create(surface_);
  } else {
    cairo_pdf_surface_set_size(surface_, width, height);
  }
  cairo_save(cr_);
  cairo_scale(cr_, kPointsPerThousandth, kPointsPerThousandth);
  cairo_translate(cr_, offset_x_, offset_y_);
  draw_metafile(cr_, page, fonts_);
  cairo_restore(cr_);
  cairo_show_page(cr_);
  check(cairo_status(cr_), say(_("cannot draw %s"), path_.c_str()));
  ++pages_;
}

void PdfDocument::finish() {
  if (!surface_) throw std::runtime_error(_("a PDF document needs at least one page"));
  cairo_destroy(cr_);
  cr_ = nullptr;
  cairo_surface_finish(surface_);
  const cairo_status_t status = cairo_surface_status(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  if (!out_.error().empty()) throw std::runtime_error(out_.error());
  check(status, say(_("cannot write %s"), path_.c_str()));
  if (!out_.commit()) throw std::runtime_error(out_.error());
}

void write_png(const Metafile& page, const std::string& path, double dpi, FontLibrary& fonts) {
  const double scale = dpi / 1000.0;
  const int width = static_cast<int>(std::lround(page.paper.width * scale));
  const int height = static_cast<int>(std::lround(page.paper.height * scale));
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), &cairo_surface_destroy);
  check(cairo_surface_status(surface.get()), say(_("cannot draw %s"), path.c_str()));
  {
    const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                                &cairo_destroy);
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_scale(cr.get(), scale, scale);
    draw_metafile(cr.get(), page, fonts);
  }
  files::OutputFile out;
  if (!out.open(path)) throw std::runtime_error(out.error());
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), write_out, &out);
  if (!out.error().empty()) throw std::runtime_error(out.error());
  check(status, say(_("cannot write %s"), path.c_str()));
  if (!out.commit()) throw std::runtime_error(out.error());
}

}  // namespace kpl52::report
