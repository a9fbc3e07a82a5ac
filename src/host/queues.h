// The run's in-memory queues and their entries.
//
// A queue has a record buffer and the operations the run uses, no more: append the buffer at
// the end, insert it in ascending order of one field, get an entry by position (from 1) into
// the buffer, find the first entry whose field equals the buffer's, sort by two fields
// ascending, count, remove all.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "host/packed_entries.h"
#include "host/records.h"
#include "host/text.h"

namespace kpl52 {

namespace queue_detail {
template <typename F>
int compare_field(const F& a, const F& b) {
  if constexpr (requires { a.view(); }) {
    return compare_padded(a.view(), b.view());
  } else {
    return a < b ? -1 : (b < a ? 1 : 0);
  }
}
}  // namespace queue_detail

// How a queue keeps its entries: in a deque, which grows without ever being copied whole; the
// long queues that are only appended to and read by position are packed (packed_entries.h).
template <typename T>
struct QueueStorage {
  using type = std::deque<T>;
};

template <typename T>
class Queue {
 public:
  T rec{};  // the record buffer

  // Number of entries.
  std::size_t records() const { return entries_.size(); }

  // Appends the buffer at the end.
  void add() { entries_.push_back(rec); }

  // Inserts the buffer after the last entry whose field is not greater than the buffer's.
  template <typename F>
  void add_ordered(F T::*field) {
    auto it =
        std::upper_bound(entries_.begin(), entries_.end(), rec, [field](const T& a, const T& b) {
          return queue_detail::compare_field(a.*field, b.*field) < 0;
        });
    entries_.insert(it, rec);
  }

  // Loads entry `position` (from 1) into the buffer. False, buffer unchanged, when out of range.
  bool get(std::size_t position) {
    if (position < 1 || position > entries_.size()) return false;
    rec = entries_[position - 1];
    return true;
  }

  // Loads the first entry whose field equals the buffer's field (blank-padded) into the buffer.
  // Returns its position, or 0 when there is none (buffer unchanged).
  template <typename F>
  std::size_t get_by(F T::*field) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (queue_detail::compare_field(entries_[i].*field, rec.*field) == 0) {
        rec = entries_[i];
        return i + 1;
      }
    }
    return 0;
  }

  // Sorts ascending by the first field, then by the second. Equal entries keep their order.
  template <typename F1, typename F2>
  void sort(F1 T::*first, F2 T::*second) {
    std::stable_sort(entries_.begin(), entries_.end(), [=](const T& a, const T& b) {
      const int c = queue_detail::compare_field(a.*first, b.*first);
      if (c != 0) return c < 0;
      return queue_detail::compare_field(a.*second, b.*second) < 0;
    });
  }

  // Removes every entry. The buffer keeps its value.
  void free() { entries_.clear(); }

  // Read-only view for the host's services and output.
  const typename QueueStorage<T>::type& entries() const { return entries_; }

 private:
  typename QueueStorage<T>::type entries_;
};

// Invoices of the current order that passed the detail check.
struct QfctEntry {
  Text<41> CNSCIG;        // payment order of the detail row
  Text<41> CNSFCT;        // invoice consecutive (FCT's key)
  Text<17> N_FACTURA;     // invoice number; accounting lines name the invoice they pay by it
  Text<21> IDTERCERO;     // supplier of the order
  double VR_TOTAL = 0;    // total value of the invoice
  double ACUM_PAG = 0;    // amount paid on it so far: equal to the total, the invoice is paid off
  Text<21> EMPLEADO;      // employee of the invoice
  Text<21> COMPROBANTEI;  // voucher reference of the invoice
};

// Order numbers to post: each distinct order number of the passing detail rows, once.
struct QcigEntry {
  Text<41> CNSCIG;  // a payment order number
};

// An accounting line, with exactly the layout of an MCH row.
using QmchEntry = MchRecord;

// A payment e-mail to send.
struct QueemailEntry {
  Text<1000> EMAIL;      // the supplier's address
  Long NRO = 0;          // number of the order's voucher block in print order, from 1
  Text<21> IDTERCERO;    // the supplier
  Text<17> COMPROBANTE;  // the voucher number the block shows, quoted in the subject
};

// One finished page image (also readable as PRINTPREVIEWIMAGE).
struct PreviewImage {
  PText<256> FILENAME;  // file name of the image
  PText<256>& PRINTPREVIEWIMAGE() { return FILENAME; }
};

template <>
struct QueueStorage<PreviewImage> {
  using type = PackedEntries<PreviewImage>;
};
template <>
struct QueueStorage<SelectionEntry> {
  using type = PackedEntries<SelectionEntry>;
};

using SelectionQueue = Queue<SelectionEntry>;

}  // namespace kpl52
