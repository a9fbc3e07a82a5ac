/*
 * Places report bands on pages, writes each finished page as a metafile, and turns the kept pages
 * into PDF, PNG or a print job. open() spreads the caller's cells over the controls and makes the
 * folder for the files; print_band() reads the cells afresh, ends a full page or starts one as
 * needed, and adds the band's text. end_page() writes the page and numbers it. The caller has to
 * end the last page, since close() drops an unfinished one. The controls, pictures_ and cells_ run
 * in parallel by index.
 */
#include "platform/report/report_engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

#include "host/messages.h"
#include "platform/report/metafile_reader.h"
#include "platform/report/metafile_writer.h"
#include "platform/report/page_drawer.h"
#include "platform/report/page_renderer.h"
#include "platform/report/printer.h"
#include "platform/report/temp_folder.h"
#include "platform/report/text_layout.h"

namespace kpl52::report {
namespace {

constexpr int kFitTolerance = 1;  // thousandths of an inch; see the header

}  // namespace

ReportEngine::ReportEngine(ReportDefinition definition, FontLibrary& fonts)
    : definition_(std::move(definition)), fonts_(fonts), setup_(definition_.page) {
  pictures_.reserve(definition_.detail.controls.size());
  for (const auto& control : definition_.detail.controls) {
    pictures_.push_back(Picture::parse(control.picture));
  }
}

ReportEngine::~ReportEngine() {
  try {
    close();
  } catch (...) {
    // A failed print at close has nobody left to tell.
  }
}

void ReportEngine::open(std::vector<Cell> cells) {
  if (cells.size() != definition_.bound_controls()) {
    throw std::invalid_argument(say(_("report %s binds %zu cells, not %zu"),
                                    definition_.name.c_str(), definition_.bound_controls(),
                                    cells.size()));
  }
  // One cell for each control, with empty ones for captions: a caption followed by two bound
  // controls, opened with cells A and B, gives empty, A, B.
  cells_.assign(definition_.detail.controls.size(), Cell{});
  std::size_t next = 0;
  for (std::size_t i = 0; i < definition_.detail.controls.size(); ++i) {
    if (definition_.detail.controls[i].bound) cells_[i] = cells[next++];
  }
  // The drawer writes its PDF inside the folder, so it goes before the old folder is replaced.
  drawer_.reset();
  folder_ = std::make_unique<TempFolder>("kpl52-pages-");
  open_ = true;
  page_open_ = false;
  pages_ = 0;
  blocks_ = 0;
  bands_ = 0;
  failed_pages_.clear();
}

// The fonts are changed in the definition itself, so a control's own face or size means what the
// last call left. Items already on a page keep the font they were placed with.
void ReportEngine::set_font(const Font& font) {
  for (auto& control : definition_.detail.controls) {
    Font f = font;
    if (f.face.find_first_not_of(' ') == std::string::npos) f.face = control.font.face;
    if (f.points <= 0) f.points = control.font.points;
    control.font = std::move(f);
  }
}

void ReportEngine::set_landscape(bool landscape) {
  // Starting from the definition each time means a second landscape call does not swap the sides
  // back.
  setup_ = definition_.page;
  if (landscape) {
    std::swap(setup_.paper.width, setup_.paper.height);
    std::swap(setup_.area_width, setup_.area_height);
  }
}

void ReportEngine::set_preview(PageSink sink) { sink_ = std::move(sink); }

void ReportEngine::set_preview(std::vector<std::string>* queue) {
  if (!queue) {
    sink_ = nullptr;
    return;
  }
  sink_ = [queue](const std::string& name) { queue->push_back(name); };
}

std::string ReportEngine::page_file(std::size_t n) const {
  if (!folder_) return {};
  char name[32];
  std::snprintf(name, sizeof name, "/page%06zu.wmf", n);
  return folder_->path() + name;
}

std::string ReportEngine::block_file(std::size_t n) const {
  if (!folder_) return {};
  char name[32];
  std::snprintf(name, sizeof name, "/block%06zu.wmf", n);
  return folder_->path() + name;
}

void ReportEngine::start_page() {
  page_.paper = setup_.paper;
  page_.items.clear();
  used_ = 0;
  page_open_ = true;
}

std::string ReportEngine::value_of(const Control& control, const Picture& picture,
                                   const Cell* cell) const {
  if (!control.bound) return picture.format_text(control.caption);
  if (!cell || !cell->data) return {};
  switch (cell->kind) {
    case Cell::Kind::kText: {
      const char* data = static_cast<const char*>(cell->data);
      return picture.format_text(std::string_view(data, strnlen(data, cell->size)));
    }
    case Cell::Kind::kReal: {
      double v;
      // Copied out rather than read through a cast pointer, so the caller's field may stand at any
      // address, aligned or not.
      std::memcpy(&v, cell->data, sizeof v);
      return picture.format_number(v);
    }
    case Cell::Kind::kLong: {
      std::int32_t v;
      std::memcpy(&v, cell->data, sizeof v);
      return picture.format_number(v);
    }
    case Cell::Kind::kShort: {
      std::int16_t v;
      std::memcpy(&v, cell->data, sizeof v);
      return picture.format_number(v);
    }
    case Cell::Kind::kByte:
      return picture.format_number(*static_cast<const std::uint8_t*>(cell->data));
  }
  return {};
}

// The first rule that applies wins: the fixed size, the control's own width, the picture, and last
// the text itself. A number picture of 10 positions with digits 70 wide gives 700 whatever the
// value, so the box stays the same from band to band.
Size ReportEngine::auto_size(const Control& control, const Picture& picture, const Font& font,
                             const std::string& text) const {
  if (control.size) return *control.size;
  const double em = font.em_height();
  const int height = line_height(font, fonts_);
  double width = 0;
  if (control.width > 0) {
    width = control.width;
  } else if (control.bound && picture.kind() == Picture::Kind::kNumber) {
    width = picture.width() * fonts_.digit_width(font, em);
  } else if (control.bound && picture.kind() == Picture::Kind::kString) {
    width = picture.width() * fonts_.letter_width(font, em);
  } else {
    width = fonts_.width(font, em, text) + control.inset;
  }
  return {static_cast<int>(std::lround(width)), height};
}

std::vector<ControlBox> ReportEngine::band_layout() const {
  std::vector<ControlBox> boxes;
  const Band& band = definition_.detail;
  for (std::size_t i = 0; i < band.controls.size(); ++i) {
    const Control& control = band.controls[i];
    // Widths from a picture do not depend on the value, so bound controls are measured here
    // without reading their cells.
    const std::string text =
        control.bound ? std::string() : pictures_[i].format_text(control.caption);
    boxes.push_back(
        {control.name, control.x, control.y, auto_size(control, pictures_[i], control.font, text)});
  }
  return boxes;
}

int ReportEngine::bands_per_page() const {
  const int height = definition_.detail.height;
  // The loop below would never end for a height of 0. A band too tall for the area gives 0 here,
  // though print_band() still puts one on each page.
  if (height <= 0) return 0;
  int bands = 0;
  while ((bands + 1) * height <= setup_.area_height + kFitTolerance) ++bands;
  return bands;
}

void ReportEngine::print_band() {
  if (!open_) throw std::logic_error(say(_("report %s is not open"), definition_.name.c_str()));
  const Band& band = definition_.detail;
  // A page whose image cannot be written is noted as failed (failed_pages()); the band still
  // goes on the next page.
  std::exception_ptr page_failure;
  // With an area 11000 high and bands of 3667, the fourth band would reach 14668, over 11001, and
  // ends the page. Asking for used_ above 0 lets an oversized band go on an empty page.
  if (page_open_ && used_ > 0 && used_ + band.height > setup_.area_height + kFitTolerance) {
    try {
      end_page();
    } catch (const std::exception&) {
      page_failure = std::current_exception();
    }
  }
  if (!page_open_) start_page();
  const int top = setup_.area_y + used_;
  const std::size_t first_item = page_.items.size();
  for (std::size_t i = 0; i < band.controls.size(); ++i) {
    const Control& control = band.controls[i];
    std::string text = value_of(control, pictures_[i], control.bound ? &cells_[i] : nullptr);
    if (text.empty()) continue;
    TextItem item;
    item.x = setup_.area_x + control.x;
    item.y = top + control.y;
    item.size = auto_size(control, pictures_[i], control.font, text);
    item.text = std::move(text);
    item.font = control.font;
    item.align = control.align;
    item.inset = control.inset;
    item.text_box = control.text_box;
    page_.items.push_back(std::move(item));
  }
  // The open page has no number until it ends, so its stamps are filed under pages_ + 1; if this
  // band began a new page, end_page() has already raised pages_.
  for (ImageStamp& stamp : next_stamps_) {
    stamp.x += setup_.area_x;
    stamp.y += top;
    stamps_[pages_ + 1].push_back(std::move(stamp));
  }
  next_stamps_.clear();
  used_ += band.height;
  ++bands_;
  if (block_sink_) {
    Page block;
    block.paper = {band.width - block_from_, band.height};
    for (auto item = page_.items.begin() + static_cast<std::ptrdiff_t>(first_item);
         item != page_.items.end(); ++item) {
      // Only the left edge decides: with a cut at 3500 a control at 3400 is left out even if it
      // reaches across, and one at 4000 moves to 500.
      if (item->x - setup_.area_x < block_from_) continue;
      block.items.push_back(*item);
      block.items.back().x -= setup_.area_x + block_from_;
      block.items.back().y -= top;
    }
    const std::string name = block_file(blocks_ + 1);
    write_metafile(block, name, fonts_);
    // Counted only after the write, so a block that fails leaves its number to the next one,
    // whereas a failed page keeps its own.
    ++blocks_;
    block_sink_(name);
  }
  if (page_failure) std::rethrow_exception(page_failure);
}

void ReportEngine::end_page() {
  if (!page_open_ || used_ == 0) return;
  const std::string name = page_file(pages_ + 1);
  // The page is finished whether or not its image could be written: it keeps its number, and
  // the failure is kept against it.
  std::string failure;
  try {
    if (draw_pages_) {
      Metafile drawn;
      write_metafile(page_, name, fonts_, &drawn);
      // The drawer starts only with page 1, so its PDF does not begin in the middle of the report.
      // When a page is missed, the counts differ and drawn_pages() gives nothing.
      if (!drawer_ && pages_ == 0)
        drawer_ = std::make_unique<PageDrawer>(folder_->path() + "/drawn.pdf");
      if (drawer_) drawer_->add(std::move(drawn));
    } else {
      write_metafile(page_, name, fonts_);
    }
  } catch (const std::exception& e) {
    failure = e.what();
    std::remove(name.c_str());
  }
  // The page is closed and counted before the sink hears of it, so a sink that asks for pages()
  // finds this page included.
  ++pages_;
  page_open_ = false;
  page_.items.clear();
  page_.items.shrink_to_fit();
  used_ = 0;
  if (sink_) sink_(name);
  if (!failure.empty()) {
    failed_pages_[pages_] = failure;
    throw std::runtime_error(failure);
  }
}

std::string ReportEngine::drawn_pages() {
  if (!drawer_) return {};
  std::string error;
  const bool whole = drawer_->pages() == pages_ && drawer_->finish(error);
  std::string path = drawer_->path();
  // The drawer is let go before its file is deleted, and a second call returns an empty name.
  drawer_.reset();
  if (whole) return path;
  std::remove(path.c_str());
  return {};
}

void ReportEngine::render_pdf(const std::string& path, Offset offset,
                              const std::string& title) const {
  if (pages_ == failed_pages_.size())
    throw std::runtime_error(_("the report has no page to render"));
  PdfDocument pdf(path, fonts_);
  pdf.set_offset(offset.x, offset.y);
  pdf.set_title(title);
  // A page whose image could not be written has nothing to render.
  for (std::size_t n = 1; n <= pages_; ++n) {
    if (failed_pages_.count(n) == 0) {
      const auto stamps = stamps_.find(n);
      pdf.add_page(read_metafile(page_file(n)),
                   stamps == stamps_.end() ? std::span<const ImageStamp>() : stamps->second);
    }
  }
  pdf.finish();
}

std::vector<std::string> ReportEngine::render_png(const std::string& base, double dpi) const {
  std::vector<std::string> names;
  for (std::size_t n = 1; n <= pages_; ++n) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-%03zu.png", n);
    names.push_back(base + suffix);
    write_png(read_metafile(page_file(n)), names.back(), dpi, fonts_);
  }
  return names;
}

bool ReportEngine::flush_preview() {
  if (!printer_ || pages_ == 0 || !folder_) return false;
  // The PDF stands in the page folder and goes with it, so the printer must be done with the file
  // when print() returns.
  const std::string pdf = folder_->path() + "/pages.pdf";
  render_pdf(pdf, printer_->offset(), printer_->settings().title);
  return printer_->print(pdf, setup_.paper);
}

void ReportEngine::close() {
  if (!open_) return;
  // Cleared first, so that a second call, such as the destructor's after a failed print, returns
  // at once.
  open_ = false;
  page_open_ = false;
  page_.items.clear();
  // The page folder goes whatever happens to the print.
  struct Cleanup {
    // The destructor runs on return and on a throw alike, after the print, which still needs
    // pages_, stamps_ and the files. bands_ and failed_pages_ are left for the caller to read
    // until the next open().
    ReportEngine* engine;
    ~Cleanup() {
      engine->drawer_.reset();
      engine->folder_.reset();
      engine->pages_ = 0;
      engine->blocks_ = 0;
      engine->stamps_.clear();
    }
  } cleanup{this};
  if (!sink_ && printer_ && pages_ > 0) flush_preview();
}

}  // namespace kpl52::report
