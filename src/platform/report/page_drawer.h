// A PDF document drawn on a thread of its own from the pages handed to it, so that drawing
// the pages overlaps whatever the caller does meanwhile (the report engine hands it each page
// as the page ends, while the order loop goes on). It draws with a font library of its own;
// at most a few pages wait to be drawn, so memory does not grow with the pages.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/report/font_library.h"
#include "platform/report/metafile_reader.h"

namespace kpl52::report {

class PdfDocument;

class PageDrawer {
 public:
  explicit PageDrawer(std::string pdf_path);
  // Stops drawing; a document not finished is left incomplete.
  ~PageDrawer();
  PageDrawer(const PageDrawer&) = delete;
  PageDrawer& operator=(const PageDrawer&) = delete;

  // Hands over the next page; waits while several pages are still waiting to be drawn.
  void add(Metafile page);
  // Draws the pages handed over and completes the file. True when every page was drawn and the
  // file written; otherwise false, with the reason in `error`. Call once.
  bool finish(std::string& error);

  const std::string& path() const { return path_; }
  std::size_t pages() const { return pages_; }  // handed over so far

 private:
  void draw();

  std::string path_;
  FontLibrary fonts_;
  std::unique_ptr<PdfDocument> pdf_;
  std::mutex mutex_;
  std::condition_variable work_;  // pages to draw, or the end
  std::condition_variable room_;  // room in the queue
  std::deque<Metafile> waiting_;
  bool closing_ = false;
  std::string error_;  // the first failure of the drawing thread
  std::size_t pages_ = 0;
  std::thread thread_;
};

}  // namespace kpl52::report
