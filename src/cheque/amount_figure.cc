#include "cheque/amount_figure.h"

#include <string_view>

namespace kpl52::cheque {

namespace {

// Digits with a comma between groups of three, counted from the right.
std::string grouped(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string dollar_figure(Cents cents) {
  const std::string units = std::to_string(cents / 100);
  const int fraction = static_cast<int>(cents % 100);
  std::string out = "$" + grouped(units) + ".";
  out += static_cast<char>('0' + fraction / 10);
  out += static_cast<char>('0' + fraction % 10);
  return out;
}

}  // namespace kpl52::cheque
