// The entries of a long queue that is only appended to and read by position, kept packed: each
// entry is stored as the runs of bytes in which it differs from the one before it (every 64th
// entry, which starts a block, from an empty entry: blank padded fields blank). The selection of a
// run and its page images follow each other closely (order numbers and page names that differ in a
// digit or two), so a hundred thousand entries of a hundred or more bytes each take about 300
// kilobytes instead of tens of megabytes.
//
// An entry is twice the number of its runs, then each run: the unchanged bytes skipped before it
// and its length in one byte (four bits each) when both are small, else 0xFF and both as numbers;
// then the run's bytes. An entry that is the one before it with its last number one higher (the
// next order of a range, the next page) is the number 1 alone: a run's pages and a selected
// range of orders take under two bytes an entry, the entries that start the blocks included.
//
// Reading by position decodes from the first entry of its block; reading the entries one after
// the other, as the run does, decodes each once.
//
// The entries of a block are gathered apart and then stored together in fixed chunks of 16 KiB,
// which are never moved or copied: a long run's queues grow by a chunk at a time, not by
// doubling one array (which, while it is copied, holds both).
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
  // The bytes the entries take, as stored.
  std::size_t stored_bytes() const {
    std::size_t n = pending_.size();
    for (const std::vector<std::uint8_t>& chunk : chunks_) n += chunk.size();
    return n;
  }

  void push_back(const T& entry) {
    const bool starts_block = count_ % kBlock == 0;
    if (starts_block) store_block();
    const auto* now = reinterpret_cast<const std::uint8_t*>(&entry);
    const auto* before =
        starts_block ? empty_bytes() : reinterpret_cast<const std::uint8_t*>(&last_);
    if (!starts_block) {
      T next = last_;
      if (count_up(next) && std::memcmp(&next, &entry, sizeof(T)) == 0) {
        put_number(kCountedUp);
        last_ = entry;
        ++count_;
        return;
      }
    }
    // The runs of changed bytes; runs one unchanged byte apart are joined.
    runs_.clear();
    std::size_t at = 0;
    while (at < sizeof(T)) {
      if (now[at] == before[at]) {
        ++at;
        continue;
      }
      std::size_t stop = at + 1, same = 0;
      for (std::size_t i = at + 1; i < sizeof(T) && same < 2; ++i) {
        if (now[i] == before[i]) {
          ++same;
        } else {
          same = 0;
          stop = i + 1;
        }
      }
      runs_.push_back({at, stop});
      at = stop;
    }
    put_number(runs_.size() * 2);
    std::size_t end_of_last = 0;
    for (const Run& run : runs_) {
      const std::size_t skip = run.start - end_of_last, length = run.stop - run.start;
      if (skip < 15 && length < 16) {
        pending_.push_back(static_cast<std::uint8_t>(skip << 4 | length));
      } else {
        pending_.push_back(0xFF);
        put_number(skip);
        put_number(length);
      }
      pending_.insert(pending_.end(), now + run.start, now + run.stop);
      end_of_last = run.stop;
    }
    last_ = entry;
    ++count_;
  }

  // Entry i (from 0), i < size().
  T operator[](std::size_t i) const {
    const std::size_t block = i / kBlock;
    const std::uint8_t* bytes = block_bytes(block);
    // Entries cursor_ - 1 and before are decoded; going on from there when it is of this block.
    if (!(cursor_valid_ && cursor_ > 0 && cursor_ <= i + 1 && (cursor_ - 1) / kBlock == block)) {
      std::memcpy(static_cast<void*>(&current_), empty_bytes(), sizeof(T));
      cursor_ = block * kBlock;  // the entries decoded so far
      next_ = 0;
      cursor_valid_ = true;
    }
    while (cursor_ <= i) {
      auto* into = reinterpret_cast<std::uint8_t*>(&current_);
      std::size_t offset = 0;
      const std::size_t first = get_number(bytes, next_);
      if (first == kCountedUp) {
        count_up(current_);
        ++cursor_;
        continue;
      }
      for (std::size_t runs = first / 2; runs > 0; --runs) {
        const std::uint8_t header = bytes[next_++];
        std::size_t skip = header >> 4, length = header & 0x0F;
        if (header == 0xFF) {
          skip = get_number(bytes, next_);
          length = get_number(bytes, next_);
        }
        offset += skip;
        std::memcpy(into + offset, bytes + next_, length);
        next_ += length;
        offset += length;
      }
      ++cursor_;
    }
    return current_;
  }

  void clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    blocks_.clear();
    blocks_.shrink_to_fit();
    pending_.clear();
    pending_.shrink_to_fit();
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
  static constexpr std::size_t kChunk = std::size_t{16} * 1024;

  // The bytes of an empty entry, the same every time (a static object's padding is zero).
  static const std::uint8_t* empty_bytes() {
    static const T empty{};
    return reinterpret_cast<const std::uint8_t*>(&empty);
  }

  static constexpr std::size_t kCountedUp = 1;

  // The entry with the last number in its bytes (its last run of decimal digits) one higher, in
  // the same width: "P0099" becomes "P0100". False when it has no number, or the number is all
  // nines.
  static bool count_up(T& entry) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(&entry);
    const auto digit = [](std::uint8_t b) { return b >= '0' && b <= '9'; };
    std::size_t at = sizeof(T);
    while (at > 0 && !digit(bytes[at - 1])) --at;
    for (; at > 0 && digit(bytes[at - 1]); --at) {
      if (bytes[at - 1] != '9') {
        ++bytes[at - 1];
        return true;
      }
      bytes[at - 1] = '0';
    }
    return false;
  }

  struct Run {
    std::size_t start, stop;
  };
  // Where a stored block starts.
  struct Stored {
    std::uint32_t chunk;
    std::uint32_t offset;
  };

  // The block gathered so far goes into the last chunk, or a new one when it does not fit
  // there (a block larger than a chunk gets a chunk of its own size).
  void store_block() {
    if (pending_.empty()) return;
    if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < pending_.size()) {
      chunks_.emplace_back();
      chunks_.back().reserve(pending_.size() > kChunk ? pending_.size() : kChunk);
    }
    std::vector<std::uint8_t>& chunk = chunks_.back();
    blocks_.push_back(
        {static_cast<std::uint32_t>(chunks_.size() - 1), static_cast<std::uint32_t>(chunk.size())});
    chunk.insert(chunk.end(), pending_.begin(), pending_.end());
    pending_.clear();
  }

  const std::uint8_t* block_bytes(std::size_t block) const {
    if (block >= blocks_.size()) return pending_.data();
    const Stored at = blocks_[block];
    return chunks_[at.chunk].data() + at.offset;
  }

  void put_number(std::size_t n) {
    while (n >= 0x80) {
      pending_.push_back(static_cast<std::uint8_t>(n | 0x80));
      n >>= 7;
    }
    pending_.push_back(static_cast<std::uint8_t>(n));
  }
  static std::size_t get_number(const std::uint8_t* bytes, std::size_t& at) {
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = bytes[at++];
      n |= static_cast<std::size_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return n;
    }
  }

  std::vector<std::vector<std::uint8_t>> chunks_;  // each filled up to its capacity at most
  std::vector<Stored> blocks_;                     // the blocks stored, in order
  std::vector<std::uint8_t> pending_;              // the last block, while it fills
  std::vector<Run> runs_;                          // of the entry being added
  std::size_t count_ = 0;
  T last_{};
  // The entry decoded last, how many entries that makes, and where the next one's runs start in
  // its block.
  mutable T current_{};
  mutable std::size_t cursor_ = 0;
  mutable std::size_t next_ = 0;
  mutable bool cursor_valid_ = false;
};

}  // namespace kpl52
