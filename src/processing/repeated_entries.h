// The orders a run has taken up so far, to process each selected order once: an entry that names
// an order already taken up in the run (the same kind, payment order or global order, and the
// same order as the run looks it up: the first 40 characters of its number) is a repeat.
//
// A long run's selection is mostly ranges of order numbers: numbers of digits alone are kept as
// ranges (a range of a hundred thousand orders takes one), any other number as itself.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace kpl52::processing {

class RepeatedEntries {
 public:
  // Takes the order up; false when the run took it up before.
  bool take(bool payment_order, std::string_view number);

 private:
  // Kind (0 payment order, 1 global order) and first number -> last number of each range.
  std::map<std::pair<int, std::uint64_t>, std::uint64_t> ranges_;
  std::set<std::pair<int, std::string>, std::less<>> others_;
};

}  // namespace kpl52::processing
