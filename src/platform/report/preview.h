// The print preview: shows the kept page images by writing them as one PDF (and PNG images on
// request), tells where they are, and asks whether to print them.
//
// The question is asked only through the `ask` hook, which the terminal layer sets when a
// terminal is attached; a preset answer (--print / --no-print) is taken without asking.
// Without a terminal and without an answer nothing is printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/report/font_library.h"

namespace kpl52::report {

struct PreviewResult {
  std::string pdf;                   // the PDF written; empty when there was no page
  std::vector<std::string> png;      // the PNG images written
  std::size_t pages = 0;             // pages shown
  std::vector<std::string> skipped;  // page images that were missing, empty or unreadable
  std::string error;                 // why the preview could not be written, if it could not
};

struct PreviewSettings {
  std::string pdf_path = "kpl52-preview.pdf";
  bool png = false;            // also one PNG per page, "<pdf_path without .pdf>-NNN.png"
  double png_dpi = 100;        // at zoom 0
  std::optional<bool> answer;  // preset answer to "print?"
  std::function<bool()> ask;   // asks the user; set only on a terminal
  std::function<void(const PreviewResult&)> tell;  // told where the pages are
};

// The page images shown: their number and the name of each (0-based).
struct PageSource {
  std::function<std::size_t()> count;
  std::function<std::string(std::size_t)> name;
  // A PDF already drawn of exactly these pages, if there is one: its name, for the preview to
  // take instead of drawing the pages again; empty when there is none.
  std::function<std::string()> drawn;
  static PageSource of(const std::vector<std::string>& names);  // the vector must outlive it
};

class Preview {
 public:
  // The two yes/no options of the component.
  enum class Option {
    kAllowPrint,  // on: display may answer that the pages are to be printed
    kAllPages,    // on: every page from the first shown; off: one screen (across x down)
  };

  explicit Preview(PreviewSettings settings, FontLibrary& fonts = FontLibrary::shared());

  void init(PageSource pages);
  void set_option(Option option, bool on);
  // Writes and announces the pages and returns 1 when they are to be printed, else 0.
  // Zoom 0 means the page at the settings' resolution; other values are percentages of it.
  std::uint8_t display(int zoom, int first_page, int across, int down);
  void dispose();

  const PreviewResult& result() const { return result_; }
  PreviewSettings& settings() { return settings_; }

 private:
  bool take_drawn(std::size_t count);

  PreviewSettings settings_;
  FontLibrary& fonts_;
  PageSource pages_;
  bool allow_print_ = false;
  bool all_pages_ = false;
  PreviewResult result_;
};

}  // namespace kpl52::report
