// Page metafiles read back a few pages ahead of the page being drawn, on a thread of their own,
// so that reading and parsing the files overlaps drawing the pages. At most a few pages wait,
// so memory does not grow with the number of pages.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/report/metafile_reader.h"

namespace kpl52::report {

class MetafilePrefetch {
 public:
  // `next_path` names the files in order, one a call, and gives an empty name after the last;
  // it is called on the reading thread.
  explicit MetafilePrefetch(std::function<std::string()> next_path);
  // Stops reading; the pages not taken are dropped.
  ~MetafilePrefetch();
  MetafilePrefetch(const MetafilePrefetch&) = delete;
  MetafilePrefetch& operator=(const MetafilePrefetch&) = delete;

  // The next page, or none after the last. A file that could not be read throws here what
  // read_metafile threw for it, and nothing is read after it.
  std::optional<Metafile> next();

 private:
  struct Read {
    std::optional<Metafile> page;  // none: the end, or a failure
    std::exception_ptr failure;
  };
  void read();

  std::function<std::string()> next_path_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Read> ready_;
  bool ended_ = false;     // the last page, or a failure, is in ready_
  bool stopping_ = false;  // the reader is to stop
  bool reader_waiting_ = false;
  bool taker_waiting_ = false;
  std::thread thread_;
};

}  // namespace kpl52::report
