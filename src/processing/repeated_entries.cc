#include "processing/repeated_entries.h"

#include <charconv>

namespace kpl52::processing {

namespace {

constexpr std::size_t kLookedUp = 40;  // the characters of a number the run looks an order up by

// The number as a whole number, when it is digits alone with no leading zero (so that two
// numbers of one value are one text) and fits.
bool whole_number(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.size() > 18 || (text.size() > 1 && text.front() == '0')) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc{};
}

}  // namespace

bool RepeatedEntries::take(bool payment_order, std::string_view number) {
  while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
  if (number.size() > kLookedUp) number = number.substr(0, kLookedUp);
  while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
  const int kind = payment_order ? 0 : 1;
  std::uint64_t n = 0;
  if (!whole_number(number, n)) return others_.emplace(kind, std::string(number)).second;

  // The range at or before n, and the one after it.
  auto after = ranges_.upper_bound({kind, n});
  if (after != ranges_.begin()) {
    auto at = std::prev(after);
    if (at->first.first == kind && n <= at->second) return false;  // within it
    if (at->first.first == kind && at->second + 1 == n) {
      at->second = n;  // extends it, and may join the next one
      if (after != ranges_.end() && after->first.first == kind && after->first.second == n + 1) {
        at->second = after->second;
        ranges_.erase(after);
      }
      return true;
    }
  }
  if (after != ranges_.end() && after->first.first == kind && after->first.second == n + 1) {
    const std::uint64_t last = after->second;
    ranges_.erase(after);
    ranges_.emplace(std::make_pair(kind, n), last);
    return true;
  }
  ranges_.emplace(std::make_pair(kind, n), n);
  return true;
}

}  // namespace kpl52::processing
