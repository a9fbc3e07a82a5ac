// Draws page metafiles through cairo: into one PDF document, or each into a PNG image.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/files/output_file.h"
#include "platform/report/font_library.h"
#include "platform/report/image_stamp.h"
#include "platform/report/metafile_reader.h"
#include "platform/report/pdf_no_scaling.h"

namespace kpl52::report {

// Draws the texts of metafiles. The texts of one font, colour and clip are drawn together, as
// one run of glyphs placed from the font's advances, so that a PDF page holds a few text
// objects instead of one per text. The glyphs are placed in device units by the painter
// itself, under the context's identity matrix. The painter keeps its buffers from page to page.
class PagePainter {
 public:
  explicit PagePainter(FontLibrary& fonts) : fonts_(fonts) {}

  // Draws `page` on a context whose matrix is the identity: the page's point (x, y), in
  // thousandths of an inch, falls on (scale * x + scale * offset_x, scale * y + scale * offset_y).
  void draw(cairo_t* cr, const Metafile& page, double scale, double offset_x = 0,
            double offset_y = 0);

 private:
  struct Run {
    const FontMetrics* font = nullptr;
    Colour colour;
    std::optional<Rect> clip;
    std::vector<cairo_glyph_t> glyphs;
  };
  struct Rule {
    double x, y, width, thickness;  // thousandths of an inch
    Colour colour;
  };
  Run& run_for(const FontMetrics& font, Colour colour, const std::optional<Rect>& clip);

  FontLibrary& fonts_;
  std::vector<Run> runs_;  // the first used_ are the page's; the others keep their buffers
  std::size_t used_ = 0;
  std::vector<Rule> rules_;
};

// A PDF document written page by page: each page is drawn and written out when it is added,
// so memory does not grow with the number of pages. It asks its viewers not to scale it.
class PdfDocument {
 public:
  explicit PdfDocument(std::string path, FontLibrary& fonts = FontLibrary::shared());
  // Every page drawn from here on is moved by (x, y) thousandths of an inch on its paper.
  void set_offset(int x, int y) {
    offset_x_ = x;
    offset_y_ = y;
  }
  // The document's title (UTF-8), set before the first page.
  void set_title(std::string title) { title_ = std::move(title); }
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // `stamps` are drawn over the page (moved by the offset as the page is).
  void add_page(const Metafile& page, std::span<const ImageStamp> stamps = {});
  // Completes the file; throws std::runtime_error when it could not be written.
  void finish();
  int pages() const { return pages_; }

 private:
  static cairo_status_t write_out(void* closure, const unsigned char* data, unsigned int length);
  bool flush();
  void make_layer(const Metafile& page);
  void draw_layer(const Metafile& page);
  bool split(const Metafile& page);

  // The texts that the first two pages share (captions, and whatever else a run repeats) are
  // drawn once, into a recording that the PDF holds once and every page that repeats all of
  // them shows; such a page draws only its other texts itself. A page that lacks some of them
  // leaves the layer with the others, drawn again; with fewer than a handful left there is no
  // layer and the pages are drawn whole.
  Metafile first_;                    // the first page, until the second one comes
  std::vector<MetafileText> shared_;  // in the order of same_place()
  cairo_surface_t* layer_ = nullptr;  // shared_ drawn
  Paper layer_paper_;
  std::vector<std::size_t> order_;  // a page's texts in the order of same_place()
  std::vector<char> in_layer_;      // whether a page's text is one of shared_
  Metafile rest_;                   // a page's texts that are not in the layer

  std::string path_;
  PagePainter painter_;
  files::OutputFile out_;  // the file is complete under its name only once finished
  // cairo hands its output over in many small pieces: they are gathered here and written in
  // large ones.
  std::string pending_;
  NoScalingUpdate no_scaling_;  // sees every byte cairo writes
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  int pages_ = 0;
  int offset_x_ = 0;
  int offset_y_ = 0;
  std::string title_;
};

// Writes one page as a PNG image at `dpi` dots per inch, on white.
void write_png(const Metafile& page, const std::string& path, double dpi,
               FontLibrary& fonts = FontLibrary::shared());

}  // namespace kpl52::report
