// Draws page metafiles through cairo: into one PDF document, or each into a PNG image.
#pragma once

#include <cairo.h>

#include <string>

#include "platform/files/output_file.h"
#include "platform/report/font_library.h"
#include "platform/report/metafile_reader.h"

namespace kpl52::report {

// Draws the texts of a metafile; the context's user unit must be a thousandth of an inch.
void draw_metafile(cairo_t* cr, const Metafile& page, FontLibrary& fonts);

// A PDF document written page by page: each page is drawn and written out when it is added,
// so memory does not grow with the number of pages.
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

  void add_page(const Metafile& page);
  // Completes the file; throws std::runtime_error when it could not be written.
  void finish();
  int pages() const { return pages_; }

 private:
  std::string path_;
  FontLibrary& fonts_;
  files::OutputFile out_;  // the file is complete under its name only once finished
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
