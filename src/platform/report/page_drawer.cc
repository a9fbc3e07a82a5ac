#include "platform/report/page_drawer.h"

#include <exception>
#include <utility>

#include "platform/report/page_renderer.h"

namespace kpl52::report {
namespace {

constexpr std::size_t kMostWaiting = 8;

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
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PageDrawer::add(Metafile page) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.size() < kMostWaiting || closing_; });
  if (closing_) return;
  waiting_.push_back(std::move(page));
  ++pages_;
  lock.unlock();
  changed_.notify_all();
}

void PageDrawer::draw() {
  for (;;) {
    Metafile page;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !waiting_.empty() || closing_; });
      if (waiting_.empty()) return;
      page = std::move(waiting_.front());
      waiting_.pop_front();
    }
    changed_.notify_all();
    if (!error_.empty()) continue;  // after a failure the pages are only taken off the queue
    try {
      pdf_->add_page(page);
    } catch (const std::exception& e) {
      const std::lock_guard lock(mutex_);
      error_ = e.what();
    }
  }
}

bool PageDrawer::finish(std::string& error) {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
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
