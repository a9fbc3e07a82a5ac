/*
 * Shows a range of page images by writing them into one PDF, and into PNG images on request, then
 * reports the result and settles whether to print. init() supplies the pages and display() does
 * the work, leaving its outcome in result_ for the tell hook and for result(). When the whole
 * report is wanted without PNG images, a PDF drawn earlier is taken over instead of drawing the
 * pages again.
 */
#include "platform/report/preview.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/files/output_file.h"
#include "platform/report/metafile_reader.h"
#include "platform/report/page_renderer.h"

namespace kpl52::report {
namespace {

// Drops the extension only when the dot lies in the last path component: "out.d/report" stays
// whole, "out.d/report.pdf" loses ".pdf".
std::string image_base(const std::string& pdf_path) {
  const std::size_t slash = pdf_path.find_last_of('/');
  const std::size_t dot = pdf_path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    return pdf_path.substr(0, dot);
  }
  return pdf_path;
}

std::string trim_right(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

}  // namespace

// The lambdas hold a reference to the vector, so names added later are counted too.
PageSource PageSource::of(const std::vector<std::string>& names) {
  return {[&names] { return names.size(); }, [&names](std::size_t i) { return names[i]; }, {}};
}

Preview::Preview(PreviewSettings settings, FontLibrary& fonts)
    : settings_(std::move(settings)), fonts_(fonts) {}

void Preview::init(PageSource pages) {
  pages_ = std::move(pages);
  result_ = {};
}

void Preview::set_option(Option option, bool on) {
  if (option == Option::kAllowPrint) allow_print_ = on;
  if (option == Option::kAllPages) all_pages_ = on;
}

std::uint8_t Preview::display(int zoom, int first_page, int across, int down) {
  result_ = {};
  const std::size_t count = pages_.count ? pages_.count() : 0;
  // Turns the 1-based page number into an index; zero and negative numbers mean the first page.
  const std::size_t first = static_cast<std::size_t>(std::max(first_page, 1)) - 1;
  std::size_t last = count;
  if (!all_pages_) {
    const auto shown = static_cast<std::size_t>(std::max(across, 1) * std::max(down, 1));
    // With first_page 3 on a 2 by 2 screen, first is 2 and last is 6, or the page count if that is
    // smaller.
    last = std::min(count, first + shown);
  }
  const double dpi = settings_.png_dpi * (zoom > 0 ? zoom / 100.0 : 1.0);
  const std::string base = image_base(settings_.pdf_path);

  // The pages drawn as they ended, when every page is to be shown and none is missing.
  if (first == 0 && last == count && count > 0 && !settings_.png && take_drawn(count)) {
    result_.pages = count;
    result_.pdf = settings_.pdf_path;
  } else {
    try {
      PdfDocument pdf(settings_.pdf_path, fonts_);
      for (std::size_t i = first; i < last; ++i) {
        const std::string name = trim_right(pages_.name(i));
        struct stat st;
        if (name.empty() || stat(name.c_str(), &st) != 0 || st.st_size == 0) {
          // An unusable page is noted and passed over, so one bad image does not cost the user the
          // others.
          result_.skipped.push_back(name);
          continue;
        }
        Metafile page;
        try {
          page = read_metafile(name);
        } catch (const std::exception&) {
          result_.skipped.push_back(name);
          continue;
        }
        pdf.add_page(page);
        ++result_.pages;
        if (settings_.png) {
          char suffix[32];
          // Numbered by pages shown, not by place in the source: if the second page is skipped,
          // the third becomes "-002.png".
          std::snprintf(suffix, sizeof suffix, "-%03zu.png", result_.pages);
          result_.png.push_back(base + suffix);
          write_png(page, result_.png.back(), dpi, fonts_);
        }
      }
      // With no page drawn the PDF is not finished, and result_.pdf stays empty.
      if (result_.pages > 0) {
        pdf.finish();
        result_.pdf = settings_.pdf_path;
      }
    } catch (const std::exception& e) {
      result_.error = e.what();
      result_.pdf.clear();
    }
  }
  if (settings_.tell) settings_.tell(result_);
  if (!allow_print_ || result_.pages == 0 || !result_.error.empty()) return 0;
  // A preset answer wins over the question, but neither is reached when printing is not allowed,
  // no page was shown or an error occurred.
  if (settings_.answer) return *settings_.answer ? 1 : 0;
  if (settings_.ask) return settings_.ask() ? 1 : 0;
  return 0;
}

// Moves the ready PDF to the preview's name. Returns false when there is none, when a page image
// is missing or empty, or when the move fails; display() then draws the pages itself and so can
// report the ones it skips.
bool Preview::take_drawn(std::size_t count) {
  if (!pages_.drawn) return false;
  const std::string drawn = pages_.drawn();
  if (drawn.empty()) return false;
  bool whole = true;
  for (std::size_t i = 0; i < count && whole; ++i) {
    const std::string name = trim_right(pages_.name(i));
    struct stat st;
    whole = !name.empty() && stat(name.c_str(), &st) == 0 && st.st_size > 0;
  }
  std::error_code ec;
  if (whole) {
    std::filesystem::rename(drawn, settings_.pdf_path, ec);
    if (ec) {             // another file system: a new file renamed over the name, as every output
      std::string error;  // drawn again from the page images when it fails
      whole = files::copy_file(drawn, settings_.pdf_path, error);
    }
  }
  // After a successful rename the old name is already gone and this does nothing; otherwise it
  // clears away the copied or refused PDF.
  std::filesystem::remove(drawn, ec);
  return whole;
}

void Preview::dispose() { pages_ = {}; }

}  // namespace kpl52::report
