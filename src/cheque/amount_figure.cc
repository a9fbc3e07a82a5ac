/*
 * Builds the figure from whole units in comma groups and two separate decimal digits: 4505 cents
 * give 45, then 0 and 5.
 */
#include "cheque/amount_figure.h"

namespace kpl52::cheque {

std::string dollar_figure(Cents amount) {
  const std::int64_t cents = amount.count();
  const std::string units = std::to_string(cents / 100);
  const int fraction = static_cast<int>(cents % 100);
  std::string out(1, '$');
  out += digit_groups(units);
  out += '.';
  out += static_cast<char>('0' + fraction / 10);
  out += static_cast<char>('0' + fraction % 10);
  return out;
}

}  // namespace kpl52::cheque
