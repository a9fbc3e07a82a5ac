// A long list of fixed records that a run appends to and reads back once it has ended, kept in
// an unnamed temporary file instead of memory: the memory a run takes stays the same however
// many orders it prints.
//
// The records are gathered in memory a block at a time and written to the file a block at a
// time; reading by position reads the block that holds the record. The file has no name (it
// is removed when the spool is), so nothing else can open it or stand in its place. Should the
// file not be made or a write fail (a full disk), the records stay in memory instead: a spool
// never loses one.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace kpl52::files {

template <typename T>
class Spool {
  static_assert(std::is_trivially_copyable_v<T>, "records are stored as their bytes");

 public:
  Spool() = default;
  ~Spool() { close_file(); }
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  std::size_t size() const { return written_ + tail_.size(); }
  bool empty() const { return size() == 0; }

  void push_back(const T& record) {
    tail_.push_back(record);
    if (tail_.size() == kBlock && !in_memory_) flush();
  }

  // Record i (from 0), i < size().
  T operator[](std::size_t i) const {
    if (i >= written_) return tail_[i - written_];
    const std::size_t block = i / kBlock;
    if (!read_valid_ || read_block_ != block) {
      read_.resize(kBlock);
      const auto bytes = static_cast<ssize_t>(kBlock * sizeof(T));
      const off_t at = static_cast<off_t>(block * kBlock * sizeof(T));
      if (::pread(fd_, read_.data(), static_cast<std::size_t>(bytes), at) != bytes) {
        std::abort();  // what this process wrote to its own file cannot be read back
      }
      read_block_ = block;
      read_valid_ = true;
    }
    return read_[i % kBlock];
  }

  void clear() {
    close_file();
    tail_.clear();
    tail_.shrink_to_fit();
    read_.clear();
    read_.shrink_to_fit();
    written_ = 0;
    in_memory_ = false;
    read_valid_ = false;
  }

 private:
  static constexpr std::size_t kBlock = 1024;

  static std::string folder() {
    const char* base = std::getenv("TMPDIR");
    return (base && *base) ? base : "/tmp";
  }

  void flush() {
    if (fd_ < 0) fd_ = ::open(folder().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0 || tail_.size() != kBlock || written_ % kBlock != 0) {
      in_memory_ = true;
      return;
    }
    const auto* p = reinterpret_cast<const char*>(tail_.data());
    std::size_t left = tail_.size() * sizeof(T);
    off_t at = static_cast<off_t>(written_ * sizeof(T));
    while (left > 0) {
      const ssize_t n = ::pwrite(fd_, p, left, at);
      if (n <= 0) {
        // Kept in memory from here on; what the file holds stays readable.
        in_memory_ = true;
        return;
      }
      p += n;
      at += n;
      left -= static_cast<std::size_t>(n);
    }
    written_ += tail_.size();
    tail_.clear();
  }

  void close_file() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  std::size_t written_ = 0;  // records in the file, a whole number of blocks
  std::vector<T> tail_;      // the records after them
  bool in_memory_ = false;   // no more writes to the file
  mutable std::vector<T> read_;
  mutable std::size_t read_block_ = 0;
  mutable bool read_valid_ = false;
};

}  // namespace kpl52::files
