// The report engine: prints the detail band of a report definition onto pages, keeps each
// finished page as a Windows metafile in a private temporary folder, and renders the kept
// pages through cairo (PDF, PNG).
//
// Pagination: each printed band is placed below the previous one, starting at the top of the
// printing area; a new page begins when the next band does not fit the printing area. The fit
// allows one thousandth of an inch over the area's height, so that three bands of 3,667 fit an
// area 11,000 high (3 x 3,667 = 11,001): the band heights are rounded figures of a third of
// the page.
//
// Auto sizes: a bound control with a picture of N positions is N character widths wide (the
// digit width for number pictures, the mean width of the lower-case letters for text
// pictures); a caption, or a bound control without picture, is as wide as its text plus its
// inset. Both are one line of their font high.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/calibration_page.h"
#include "platform/report/font_library.h"
#include "platform/report/image_stamp.h"
#include "platform/report/page.h"
#include "platform/report/picture.h"
#include "platform/report/printer.h"
#include "platform/report/report_definition.h"

namespace kpl52::report {

class PageDrawer;
class TempFolder;

class ReportEngine {
 public:
  // Told the full name of each finished page image, in page order.
  using PageSink = std::function<void(const std::string& page_file)>;

  // Throws std::invalid_argument for a definition with an unknown picture.
  explicit ReportEngine(ReportDefinition definition, FontLibrary& fonts = FontLibrary::shared());
  ~ReportEngine();
  ReportEngine(const ReportEngine&) = delete;
  ReportEngine& operator=(const ReportEngine&) = delete;

  // Binds the cells, one for each bound control in the order of the controls, and creates
  // the page folder. Throws std::invalid_argument for a wrong number of cells and
  // std::runtime_error when the folder cannot be created.
  void open(std::vector<Cell> cells);
  bool is_open() const { return open_; }

  // Gives every control this font (face, size, weight, style and colour); a blank face or a
  // size of 0 keeps the control's own.
  void set_font(const Font& font);
  // Landscape swaps the paper's sides and those of the printing area.
  void set_landscape(bool landscape);
  // Preview mode: each finished page is listed through the sink (or appended to the queue,
  // which must outlive the report) and is not printed when the report closes.
  void set_preview(PageSink sink);
  void set_preview(std::vector<std::string>* queue);
  bool preview() const { return static_cast<bool>(sink_); }
  // Block images: each printed band is also kept as a metafile of that band alone (paper of
  // the band's size, controls at their band positions) and listed through the sink.
  void set_block_sink(PageSink sink) { block_sink_ = std::move(sink); }
  // Each block image keeps only what stands at x `from` or right of it (the voucher side of a
  // band that begins with its cheque), moved to the image's left edge; 0 keeps the whole band.
  void set_block_from(int from) { block_from_ = from; }
  // Each finished page is also drawn into a PDF as it ends, on a thread of its own
  // (page_drawer.h), so that the preview can take the pages drawn instead of reading the page
  // images back and drawing them after the last page.
  void draw_pages_as_they_end(bool on) { draw_pages_ = on; }
  // The PDF of pages 1 to pages(), each drawn as it ended, completed: its name, in the page
  // folder, for the caller to move; empty when the pages were not drawn as they ended or one
  // of them could not be. Drawing stops here.
  std::string drawn_pages();
  // Where the kept pages print: by flush_preview(), or when a report that is not in preview
  // mode closes. The printer must outlive the report.
  void set_printer(Printer* printer) { printer_ = printer; }

  // Prints the detail band once with the current values of the cells. Throws std::runtime_error
  // when the band's block image or the image of the page it ended cannot be written; the band
  // is on its page all the same (bands() counts it).
  void print_band();
  // Images for the next band printed, in band coordinates: drawn on that band's place when the
  // kept pages are rendered for the printer (render_pdf), never into the page or block images.
  void stamp_next_band(std::vector<ImageStamp> stamps) { next_stamps_ = std::move(stamps); }
  // Finishes the current page, if any band was printed on it. Throws std::runtime_error when
  // its image cannot be written; the page is finished all the same.
  void end_page();

  std::size_t pages() const { return pages_; }
  // Full name of finished page n (1 to pages()).
  std::string page_file(std::size_t n) const;
  // Full name of block image n (1 to blocks()).
  std::string block_file(std::size_t n) const;
  std::size_t blocks() const { return blocks_; }
  // Where each control of the band stands and how large it is, as the band prints (the auto
  // sizes from the pictures, captions and fonts), in band coordinates; and how many bands one
  // page holds.
  std::vector<ControlBox> band_layout() const;
  int bands_per_page() const;
  // Bands placed on a page so far.
  std::size_t bands() const { return bands_; }
  // The finished pages whose image could not be written, and why; such a page keeps its
  // number and is listed through the sink, but its image is missing.
  const std::map<std::size_t, std::string>& failed_pages() const { return failed_pages_; }
  const PageSetup& page_setup() const { return setup_; }

  // Renders the kept pages into one PDF file, each page moved by the offset and the document
  // titled as given; throws std::runtime_error on failure and when there is no page. The
  // metafiles are read back one at a time.
  void render_pdf(const std::string& path, Offset offset = {}, const std::string& title = {}) const;
  // Renders each kept page into "<base>-NNN.png"; returns the names.
  std::vector<std::string> render_png(const std::string& base, double dpi) const;
  // Prints the kept pages on the printer set with set_printer(), moved by the printer's
  // offset (the page images stay as laid out); false when there is no printer or no page, or
  // printing failed.
  bool flush_preview();

  // Discards the unfinished page, prints the kept pages when not in preview mode, and removes
  // the page folder with its page images. Safe to call twice.
  void close();

 private:
  struct BoundControl {
    const Control* control;
    Picture picture;
    Cell cell;
  };
  std::string value_of(const Control& control, const Picture& picture, const Cell* cell) const;
  Size auto_size(const Control& control, const Picture& picture, const Font& font,
                 const std::string& text) const;
  void start_page();

  ReportDefinition definition_;
  FontLibrary& fonts_;
  PageSetup setup_;
  std::vector<Picture> pictures_;
  std::vector<Cell> cells_;  // one per control; unused for captions
  std::unique_ptr<TempFolder> folder_;
  bool draw_pages_ = false;
  std::unique_ptr<PageDrawer> drawer_;
  PageSink sink_;
  PageSink block_sink_;
  int block_from_ = 0;
  Printer* printer_ = nullptr;
  bool open_ = false;
  bool page_open_ = false;
  Page page_;
  int used_ = 0;  // height of the bands on the current page
  std::size_t pages_ = 0;
  std::size_t blocks_ = 0;
  std::size_t bands_ = 0;
  std::map<std::size_t, std::string> failed_pages_;
  std::vector<ImageStamp> next_stamps_;
  std::map<std::size_t, std::vector<ImageStamp>> stamps_;  // by page, in page coordinates
};

}  // namespace kpl52::report
