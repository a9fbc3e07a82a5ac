// The entries of a long queue that is only appended to and read by position, kept packed: each
// entry is stored as the bytes in which it differs from the one before it, and every 64th entry
// whole. The selection of a run and its page images follow each other closely (order numbers
// and page names that differ in a digit or two), so a hundred thousand entries of a hundred or
// more bytes each take about a megabyte instead of tens.
//
// Reading by position decodes from the last whole entry at or before it; reading the entries
// one after the other, as the run does, decodes each once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

namespace kpl52 {

template <typename T>
class PackedEntries {
  static_assert(std::is_trivially_copyable_v<T>, "entries are stored as their bytes");

 public:
  using value_type = T;

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  void push_back(const T& entry) {
    const auto* now = reinterpret_cast<const std::uint8_t*>(&entry);
    if (count_ % kBlock == 0) {
      blocks_.push_back(bytes_.size());
      bytes_.insert(bytes_.end(), now, now + sizeof(T));
    } else {
      const auto* before = reinterpret_cast<const std::uint8_t*>(&last_);
      // Runs of changed bytes: the unchanged bytes skipped before each run, the run's length,
      // the run's bytes; a skip and a length of 0 end the entry. Runs closer than a run's
      // header are joined.
      std::size_t at = 0, end_of_last = 0;
      while (at < sizeof(T)) {
        if (now[at] == before[at]) {
          ++at;
          continue;
        }
        std::size_t stop = at + 1, same = 0;
        for (std::size_t i = at + 1; i < sizeof(T) && same < 3; ++i) {
          if (now[i] == before[i]) {
            ++same;
          } else {
            same = 0;
            stop = i + 1;
          }
        }
        put_number(at - end_of_last);
        put_number(stop - at);
        bytes_.insert(bytes_.end(), now + at, now + stop);
        end_of_last = at = stop;
      }
      put_number(0);
      put_number(0);
    }
    last_ = entry;
    ++count_;
  }

  // Entry i (from 0), i < size().
  T operator[](std::size_t i) const {
    const std::size_t block = i / kBlock;
    if (!(cursor_valid_ && cursor_ <= i && cursor_ / kBlock == block)) {
      std::size_t at = blocks_[block];
      std::memcpy(&current_, bytes_.data() + at, sizeof(T));
      cursor_ = block * kBlock;
      next_ = at + sizeof(T);
      cursor_valid_ = true;
    }
    while (cursor_ < i) {
      auto* into = reinterpret_cast<std::uint8_t*>(&current_);
      std::size_t offset = 0;
      for (;;) {
        const std::size_t skip = get_number(next_);
        const std::size_t length = get_number(next_);
        if (skip == 0 && length == 0) break;
        offset += skip;
        std::memcpy(into + offset, bytes_.data() + next_, length);
        next_ += length;
        offset += length;
      }
      ++cursor_;
    }
    return current_;
  }

  void clear() {
    bytes_.clear();
    bytes_.shrink_to_fit();
    blocks_.clear();
    blocks_.shrink_to_fit();
    count_ = 0;
    cursor_valid_ = false;
  }

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;
    const_iterator(const PackedEntries* entries, std::size_t i) : entries_(entries), i_(i) {}
    T operator*() const { return (*entries_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    const PackedEntries* entries_;
    std::size_t i_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, count_}; }

 private:
  static constexpr std::size_t kBlock = 64;

  void put_number(std::size_t n) {
    while (n >= 0x80) {
      bytes_.push_back(static_cast<std::uint8_t>(n | 0x80));
      n >>= 7;
    }
    bytes_.push_back(static_cast<std::uint8_t>(n));
  }
  std::size_t get_number(std::size_t& at) const {
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = bytes_[at++];
      n |= static_cast<std::size_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return n;
    }
  }

  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> blocks_;  // where each block's whole first entry starts
  std::size_t count_ = 0;
  T last_{};
  // The entry decoded last, and where the next one's changes start.
  mutable T current_{};
  mutable std::size_t cursor_ = 0;
  mutable std::size_t next_ = 0;
  mutable bool cursor_valid_ = false;
};

}  // namespace kpl52
