#include "platform/report/page_drawer.h"

#include <exception>
#include <utility>

#include "platform/report/page_renderer.h"

namespace kpl52::report {
namespace {

// At most this many pages wait to be drawn; the drawing thread, once it has drawn all it was
// given, is woken again only when kWakeAt pages wait (or at the end), not for every page.
constexpr std::size_t kMostWaiting = 8;
constexpr std::size_t kWakeAt = 4;
static_assert(kWakeAt >= 1 && kWakeAt <= kMostWaiting);

}  // namespace

PageDrawer::PageDrawer(std::string pdf_path)
    : path_(std::move(pdf_path)),
      pdf_(std::make_unique<PdfDocument>(path_, fonts_)),
      thread_([this] { draw(); }) {}

PageDrawer::~PageDrawer() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
    waiting_.clear();
  }
  work_.notify_all();
  room_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PageDrawer::add(Metafile page) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return waiting_.size() < kMostWaiting || closing_; });
  if (closing_) return;
  waiting_.push_back(std::move(page));
  ++pages_;
  // The thread sleeps only with fewer than kWakeAt pages waiting, and they come one at a time.
  const bool wake = waiting_.size() == kWakeAt;
  lock.unlock();
  if (wake) work_.notify_one();
}

void PageDrawer::draw() {
  std::deque<Metafile> pages;
  for (;;) {
    bool was_full = false;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [this] { return waiting_.size() >= kWakeAt || closing_; });
      if (waiting_.empty()) return;
      was_full = waiting_.size() >= kMostWaiting;
      pages.swap(waiting_);
    }
    if (was_full) room_.notify_all();
    for (; !pages.empty(); pages.pop_front()) {
      if (!error_.empty()) continue;  // after a failure the pages are only taken off the queue
      try {
        pdf_->add_page(pages.front());
      } catch (const std::exception& e) {
        const std::lock_guard lock(mutex_);
        error_ = e.what();
      }
    }
  }
}

bool PageDrawer::finish(std::string& error) {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  work_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (error_.empty()) {
    try {
      pdf_->finish();
    } catch (const std::exception& e) {
      error_ = e.what();
    }
  }
  error = error_;
  return error_.empty();
}

}  // namespace kpl52::report
