#include "platform/report/metafile_prefetch.h"

#include <utility>

namespace kpl52::report {
namespace {

// The reader fills the queue up to kMostAhead pages and, once it is full, waits until it is
// down to kRefillAt: each side wakes the other only when that one waits, a few times in
// kMostAhead pages rather than at every page.
constexpr std::size_t kMostAhead = 16;
constexpr std::size_t kRefillAt = 8;

}  // namespace

MetafilePrefetch::MetafilePrefetch(std::function<std::string()> next_path)
    : next_path_(std::move(next_path)), thread_([this] { read(); }) {}

MetafilePrefetch::~MetafilePrefetch() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MetafilePrefetch::read() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (ready_.size() >= kMostAhead) {
        reader_waiting_ = true;
        changed_.wait(lock, [this] { return ready_.size() <= kRefillAt || stopping_; });
        reader_waiting_ = false;
      }
      if (stopping_) return;
    }
    Read r;
    try {
      const std::string path = next_path_();
      if (!path.empty()) r.page = read_metafile(path);
    } catch (...) {
      r.failure = std::current_exception();
    }
    const bool last = !r.page;
    bool wake = false;
    {
      const std::lock_guard lock(mutex_);
      ready_.push_back(std::move(r));
      ended_ = last;
      wake = taker_waiting_;
    }
    if (wake) changed_.notify_all();
    if (last) return;
  }
}

std::optional<Metafile> MetafilePrefetch::next() {
  Read r;
  bool wake = false;
  {
    std::unique_lock lock(mutex_);
    if (ready_.empty() && !ended_) {
      taker_waiting_ = true;
      changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
      taker_waiting_ = false;
    }
    if (ready_.empty()) return std::nullopt;
    r = std::move(ready_.front());
    ready_.pop_front();
    wake = reader_waiting_ && ready_.size() <= kRefillAt;
  }
  if (wake) changed_.notify_all();
  if (r.failure) std::rethrow_exception(r.failure);
  return std::move(r.page);
}

}  // namespace kpl52::report
