/*
 * Draws metafile pages with cairo, into a PDF of many pages or a PNG of one. PagePainter first
 * gathers a page's glyphs into runs of equal font, colour and clip, then paints the runs and after
 * them the underlines and strikeouts. PdfDocument compares the second page with the first and
 * records the texts they share as a layer, which later pages paint before their remaining texts.
 * cairo's output passes through write_out() and a buffer to the output file. finish() must come
 * after the last add_page(), as it completes the PDF and commits the file.
 */
#include "platform/report/page_renderer.h"

#include <cairo-pdf.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "host/messages.h"
#include "host/run_name.h"
#include "platform/files/output_file.h"
#include "platform/report/metafile_format.h"

namespace kpl52::report {
namespace {

// PDF units are points: paper 8500 wide becomes 612.
constexpr double kPointsPerThousandth = 72.0 / 1000.0;
constexpr std::size_t kWriteBytes = std::size_t{64} * 1024;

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
cairo_status_t write_file(void* closure, const unsigned char* data, unsigned int length) {
  // cairo is C code, so a failed write goes back as a status rather than as an exception.
  auto* out = static_cast<files::OutputFile*>(closure);
  return out->write(std::string_view(reinterpret_cast<const char*>(data), length))
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

// cairo runs a zlib stream for every page it writes, a few hundred kilobytes taken and given
// back each time. With the C library's default threshold (128 KiB) that memory went back to the
// system at every page and was faulted in again at the next one; up to a megabyte that is free
// now stays with the process.
void keep_freed_memory() {
  // A static initialiser runs once per process, however many documents are made.
  static const bool kept = [] { return mallopt(M_TRIM_THRESHOLD, 1024 * 1024) == 1; }();
  (void)kept;
}

// Texts in the order the shared layer is matched in: by place, then by text.
bool same_place(const MetafileText& a, const MetafileText& b) {
  // match() walks two lists in this order, so both have to be sorted with it. Texts differing in
  // font alone count as equal here; same_text() tells them apart.
  if (a.y != b.y) return a.y < b.y;
  if (a.x != b.x) return a.x < b.x;
  return a.text < b.text;
}

bool same_text(const MetafileText& a, const MetafileText& b) {
  // Compares whatever affects the drawing. The coordinates must be exactly equal, since a near
  // match would shift the text.
  return a.x == b.x && a.y == b.y && a.align == b.align && a.text == b.text && a.font == b.font &&
         a.em == b.em && a.cell_height == b.cell_height && a.clip == b.clip;
}

// A layer pays for itself once it holds a handful of texts.
constexpr std::size_t kLeastShared = 8;

// Marks in `in_layer` the texts of `page` that are texts of `layer`, walking both in the
// order of same_place(); the number of them.
std::size_t match(const std::vector<MetafileText>& layer, const Metafile& page,
                  std::vector<std::size_t>& order, std::vector<char>& in_layer) {
  order.resize(page.texts.size());
  // Indices are sorted instead of the texts, so the page keeps its order and the marks refer to
  // its own positions: heights 300, 100, 200 give the order 1, 2, 0.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return same_place(page.texts[a], page.texts[b]); });
  in_layer.assign(page.texts.size(), 0);
  std::size_t matched = 0;
  // The list whose text comes earlier moves on. With layer A, C and page A, B, C, A matches, B is
  // passed over and C matches, giving 2. A text left unmarked is still drawn with its page, so a
  // missed match loses nothing.
  for (std::size_t i = 0, j = 0; i < layer.size() && j < order.size();) {
    const MetafileText& t = page.texts[order[j]];
    if (same_text(layer[i], t)) {
      in_layer[order[j]] = 1;
      ++matched;
      ++i;
      ++j;
    } else if (same_place(layer[i], t)) {
      ++i;
    } else {
      ++j;
    }
  }
  return matched;
}

}  // namespace

PagePainter::Run& PagePainter::run_for(const FontMetrics& font, Colour colour,
                                       const std::optional<Rect>& clip) {
  // Fonts are compared by address, so the metrics must stay in place until draw() has painted the
  // runs. The search is linear over the runs of this page.
  for (std::size_t i = 0; i < used_; ++i) {
    Run& r = runs_[i];
    if (r.font == &font && r.colour == colour && r.clip == clip) return r;
  }
  // Runs past used_ are left from earlier pages and are taken again, with the memory their glyph
  // lists already hold.
  if (used_ == runs_.size()) runs_.emplace_back();
  Run& r = runs_[used_++];
  r.font = &font;
  r.colour = colour;
  r.clip = clip;
  r.glyphs.clear();
  return r;
}

void PagePainter::draw(cairo_t* cr, const Metafile& page, double scale, double offset_x,
                       double offset_y) {
  used_ = 0;
  rules_.clear();
  const double origin_x = scale * offset_x;
  for (const auto& t : page.texts) {
    if (t.text.empty()) continue;
    double em = t.em;
    if (em <= 0) {
      // The cell height at an em of 1 turns a cell height into an em: with 1.25 per em, a cell of
      // 200 gives 160. If the font reports no height, the cell height itself serves as the em.
      const double cell = fonts_.line(t.font, 1.0).height();
      em = cell > 0 ? t.cell_height / cell : t.cell_height;
    }
    if (em <= 0) continue;
    const FontMetrics& m = fonts_.metrics(t.font, em);
    const Colour colour = t.font.colour.value_or(Colour{});
    const double advance = m.width(t.text);

    double x = t.x;
    // The whole masked field is compared, because the centre value contains the bit of the right
    // one. The recorded x is the right edge, the middle or the left edge of the text.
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
    // Glyphs are placed by their baseline, while the recorded y is by default the top of the cell;
    // y grows downwards, so the ascent is added.
    double baseline = t.y + m.line.ascent;
    // The baseline value likewise contains the bottom bit, so testing single bits would confuse
    // the two.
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
    Run& run = run_for(m, colour, t.clip);
    const double glyph_y = scale * baseline + scale * offset_y;
    double pen = x;
    for (const char c : t.text) {
      // char may be signed, and a byte above 0x7F would then give a negative index.
      const auto b = static_cast<unsigned char>(c);
      // Glyph positions are scaled here, whereas the pen moves on in thousandths of an inch. Rules
      // stay in thousandths until they are painted.
      run.glyphs.push_back({m.glyph[b], scale * pen + origin_x, glyph_y});
      pen += m.advance[b];
    }
    // With an em of 160 the line is 10 thick, 20 below the baseline for an underline and 40 above
    // it for a strikeout.
    const double thickness = em / 16;
    if (t.font.underline) rules_.push_back({x, baseline + em / 8, advance, thickness, colour});
    if (t.font.strikeout) rules_.push_back({x, baseline - em / 4, advance, thickness, colour});
  }

  const auto device_x = [&](double x) { return scale * x + scale * offset_x; };
  const auto device_y = [&](double y) { return scale * y + scale * offset_y; };
  FontLibrary::apply_options(cr);
  for (std::size_t i = 0; i < used_; ++i) {
    const Run& run = runs_[i];
    if (run.clip) {
      // A clip can only be narrowed, so it is undone by restoring the state. That also undoes the
      // font and colour, which is why they are set again for each run.
      cairo_save(cr);
      cairo_rectangle(cr, device_x(run.clip->left), device_y(run.clip->top),
                      scale * (run.clip->right - run.clip->left),
                      scale * (run.clip->bottom - run.clip->top));
      cairo_clip(cr);
    }
    cairo_set_font_face(cr, run.font->face);
    // An em of 125 at the PDF scale of 0.072 gives a 9-point font.
    cairo_set_font_size(cr, run.font->em * scale);
    cairo_set_source_rgb(cr, run.colour.red / 255.0, run.colour.green / 255.0,
                         run.colour.blue / 255.0);
    cairo_show_glyphs(cr, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
    if (run.clip) cairo_restore(cr);
  }
  for (const Rule& rule : rules_) {
    cairo_set_source_rgb(cr, rule.colour.red / 255.0, rule.colour.green / 255.0,
                         rule.colour.blue / 255.0);
    cairo_set_line_width(cr, rule.thickness * scale);
    cairo_move_to(cr, device_x(rule.x), device_y(rule.y));
    cairo_rel_line_to(cr, scale * rule.width, 0);
    cairo_stroke(cr);
  }
}

PdfDocument::PdfDocument(std::string path, FontLibrary& fonts)
    : path_(std::move(path)), painter_(fonts) {
  // No file or surface is opened yet: cairo needs a page size, which the first add_page() brings.
  keep_freed_memory();
}

cairo_status_t PdfDocument::write_out(void* closure, const unsigned char* data,
                                      unsigned int length) {
  auto* pdf = static_cast<PdfDocument*>(closure);
  const std::string_view bytes(reinterpret_cast<const char*>(data), length);
  // The bytes are shown in file order before any buffering; finish() appends what update() makes
  // of them.
  pdf->no_scaling_.see(bytes);
  // With 60000 bytes pending, another 10000 would pass 65536, so the 60000 are written first. A
  // block of 65536 or more also empties the buffer before it is written directly, which keeps the
  // order.
  if (pdf->pending_.size() + bytes.size() > kWriteBytes && !pdf->flush()) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
  if (bytes.size() >= kWriteBytes) {
    return pdf->out_.write(bytes) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
  }
  pdf->pending_.append(bytes);
  return CAIRO_STATUS_SUCCESS;
}

bool PdfDocument::flush() {
  if (pending_.empty()) return true;
  // The buffer is emptied even when the write fails; finish() learns of the failure from
  // out_.error().
  const bool written = out_.write(pending_);
  pending_.clear();
  return written;
}

PdfDocument::~PdfDocument() {
  // An unfinished PDF surface may still call write_out() while it is destroyed. The buffer and the
  // output file are members and outlive this body; nothing is committed here.
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
  if (layer_) cairo_surface_destroy(layer_);
}

void PdfDocument::make_layer(const Metafile& page) {
  // Called for the second page alone, so if its paper differs from the first page's, the document
  // stays without a layer.
  if (!(page.paper == first_.paper)) return;
  std::vector<MetafileText> first(first_.texts.begin(), first_.texts.end());
  std::sort(first.begin(), first.end(), same_place);
  match(first, page, order_, in_layer_);
  layer_paper_ = page.paper;
  draw_layer(page);
}

void PdfDocument::draw_layer(const Metafile& page) {
  std::vector<MetafileText> shared;
  // Relies on order_ and in_layer_ as match() left them for this same page. Going through order_
  // keeps shared_ sorted for the next match().
  for (const std::size_t i : order_) {
    if (in_layer_[i]) shared.push_back(page.texts[i]);
  }
  shared_ = std::move(shared);
  if (layer_) cairo_surface_destroy(layer_);  // the PDF keeps what it has shown of it
  layer_ = nullptr;
  // Too few texts means no layer from here on, as split() then declines each further page.
  if (shared_.size() < kLeastShared) {
    shared_.clear();
    return;
  }
  // Bounded (as cairo's PDF output wants its recordings), by more than the paper, so that
  // whatever an offset moves off the paper stays in the recording as it stays on the page.
  const double width = page.paper.width * kPointsPerThousandth;
  const double height = page.paper.height * kPointsPerThousandth;
  const cairo_rectangle_t extents{0, 0, 2 * width, 2 * height};
  layer_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  cairo_t* cr = cairo_create(layer_);
  Metafile drawn;
  drawn.paper = page.paper;
  drawn.texts = shared_;
  // The offsets are already in the recording, so add_page() paints the layer at 0, 0.
  painter_.draw(cr, drawn, kPointsPerThousandth, offset_x_, offset_y_);
  // Read before the context is destroyed, and thrown after, so that a failure does not leak it.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  check(status, say(_("cannot draw %s"), path_.c_str()));
}

bool PdfDocument::split(const Metafile& page) {
  if (!layer_ || !(page.paper == layer_paper_)) return false;
  // A page that lacks some of the layer's texts leaves the layer with the others.
  if (match(shared_, page, order_, in_layer_) != shared_.size()) draw_layer(page);
  if (!layer_) return false;
  rest_.paper = page.paper;
  rest_.texts.clear();
  for (std::size_t i = 0; i < page.texts.size(); ++i) {
    if (!in_layer_[i]) rest_.texts.push_back(page.texts[i]);
  }
  return true;
}

void PdfDocument::add_page(const Metafile& page, std::span<const ImageStamp> stamps) {
  const double width = page.paper.width * kPointsPerThousandth;
  const double height = page.paper.height * kPointsPerThousandth;
  if (!surface_) {
    if (!out_.open(path_)) throw std::runtime_error(out_.error());
    pending_.reserve(kWriteBytes);
    surface_ = cairo_pdf_surface_create_for_stream(write_out, this, width, height);
    check(cairo_surface_status(surface_), say(_("cannot create %s"), path_.c_str()));
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, kRunName);
    if (!title_.empty())
      cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title_.c_str());
    cr_ = cairo_create(surface_);
  } else {
    // cairo takes a new size only before anything is drawn on the page.
    cairo_pdf_surface_set_size(surface_, width, height);
  }
  if (pages_ == 0) {
    // Sharing shows only on comparison with the next page, so this one is copied and drawn whole;
    // the copy is released once the second page has been compared.
    first_ = page;
  } else if (pages_ == 1) {
    make_layer(page);
    first_ = {};
  }
  if (split(page)) {
    cairo_set_source_surface(cr_, layer_, 0, 0);
    cairo_paint(cr_);
    painter_.draw(cr_, rest_, kPointsPerThousandth, offset_x_, offset_y_);
  } else {
    painter_.draw(cr_, page, kPointsPerThousandth, offset_x_, offset_y_);
  }
  // Stamps come after the texts and so lie on top of them.
  draw_stamps(cr_, stamps, kPointsPerThousandth, offset_x_, offset_y_);
  cairo_show_page(cr_);
  // A cairo context keeps its first error and ignores later calls, so one check covers the drawing
  // of the whole page.
  check(cairo_status(cr_), say(_("cannot draw %s"), path_.c_str()));
  ++pages_;
}

void PdfDocument::finish() {
  if (!surface_) throw std::runtime_error(_("a PDF document needs at least one page"));
  cairo_destroy(cr_);
  cr_ = nullptr;
  // Sends the rest of the PDF through write_out(), so the file must still be open. The status is
  // read before the surface goes.
  cairo_surface_finish(surface_);
  const cairo_status_t status = cairo_surface_status(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  if (layer_) cairo_surface_destroy(layer_);
  layer_ = nullptr;
  // Viewers are asked not to scale it: cheque stock takes the page at its size or not at all.
  if (status == CAIRO_STATUS_SUCCESS) pending_ += no_scaling_.update();
  flush();
  // Asked before cairo's status, which would report a failed write in general words only.
  if (!out_.error().empty()) throw std::runtime_error(out_.error());
  check(status, say(_("cannot write %s"), path_.c_str()));
  if (!out_.commit()) throw std::runtime_error(out_.error());
}

void write_png(const Metafile& page, const std::string& path, double dpi, FontLibrary& fonts) {
  // Pixels per thousandth of an inch: at 96 dpi, paper of 8500 by 11000 becomes 816 by 1056
  // pixels.
  const double scale = dpi / 1000.0;
  const int width = static_cast<int>(std::lround(page.paper.width * scale));
  const int height = static_cast<int>(std::lround(page.paper.height * scale));
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), &cairo_surface_destroy);
  check(cairo_surface_status(surface.get()), say(_("cannot draw %s"), path.c_str()));
  {
    const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                                &cairo_destroy);
    // A new image surface starts out black, so the paper is painted white first.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    PagePainter(fonts).draw(cr.get(), page, scale);
  }
  files::OutputFile out;
  if (!out.open(path)) throw std::runtime_error(out.error());
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), write_file, &out);
  // As in PdfDocument::finish(), the file's own error goes first, and the commit waits until both
  // checks have passed.
  if (!out.error().empty()) throw std::runtime_error(out.error());
  check(status, say(_("cannot write %s"), path.c_str()));
  if (!out.commit()) throw std::runtime_error(out.error());
}

}  // namespace kpl52::report
