/*
 * Turns a picture string into a Picture and a cell's value into the text a control draws.
 * format_text() and format_number() hand over to each other when value and picture differ in kind:
 * text under a number picture goes through read_number(), and a number under any other picture is
 * printed first and then treated as text. Parsing rejects whatever it does not fully consume, so
 * formatting does not check the picture again.
 */
#include "platform/report/picture.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "host/messages.h"

namespace kpl52::report {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view strip_trailing_blanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

}  // namespace

Picture Picture::parse(std::string_view text) {
  Picture p;
  if (text.empty()) return p;
  // Builds the exception without throwing it, so that each caller's throw ends its own path.
  const auto bad = [&] {
    return std::invalid_argument(say(_("unknown picture \"%s\""), std::string(text).c_str()));
  };
  std::size_t i = 1;
  const auto number = [&]() {
    int n = 0;
    const std::size_t start = i;
    while (i < text.size() && is_digit(text[i])) {
      n = n * 10 + (text[i] - '0');
      // Checked after each digit, so n stays far below the range of int however long the digits
      // run.
      if (n > 10000) throw bad();
      ++i;
    }
    if (i == start) throw bad();
    return n;
  };
  switch (text[0]) {
    case 's':
    case 'S':
      p.kind_ = Kind::kString;
      p.width_ = number();
      if (i != text.size()) throw bad();
      return p;
    case 'n':
    case 'N':
      p.kind_ = Kind::kNumber;
      p.grouped_ = text[0] == 'N';
      // The first 0 is the flag, not part of the width: "n03" gives zeros and width 3, while "n0"
      // fails in number() for want of a digit.
      if (i < text.size() && text[i] == '0') {
        p.zeros_ = true;
        ++i;
      }
      p.width_ = number();
      if (i < text.size() && text[i] == '.') {
        ++i;
        p.decimals_ = number();
        if (p.decimals_ > 9) throw bad();
      }
      if (i < text.size() && (text[i] == 'b' || text[i] == 'B')) {
        p.blank_zero_ = true;
        ++i;
      }
      if (i != text.size() || p.width_ == 0) throw bad();
      return p;
    default:
      throw bad();
  }
}

std::string Picture::format_text(std::string_view value) const {
  switch (kind_) {
    case Kind::kNone:
      return std::string(strip_trailing_blanks(value));
    case Kind::kString:
      // The cut comes before the trim: under "s4", "AB  CD" becomes "AB  " and then "AB".
      if (value.size() > static_cast<std::size_t>(width_)) value = value.substr(0, width_);
      return std::string(strip_trailing_blanks(value));
    case Kind::kNumber:
      return format_number(read_number(value));
  }
  return {};
}

std::string Picture::format_number(double value) const {
  if (kind_ != Kind::kNumber) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return format_text(buffer);
  }
  if (!std::isfinite(value)) return std::string(width_, '#');
  // Rounded to the picture's decimals, held as a whole number of its smallest unit.
  const double scale = std::pow(10.0, decimals_);
  const double scaled = std::round(value * scale);
  // Keeps the cast below inside the range of a 64-bit integer.
  if (std::fabs(scaled) >= 1e18) return std::string(width_, '#');
  const auto units = static_cast<std::int64_t>(scaled);
  // Tested after rounding, so 0.004 with two decimals counts as zero.
  if (units == 0 && blank_zero_) return {};
  const bool negative = units < 0;
  std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-units) : units;

  std::string fraction;
  // Takes the decimals off the low end: 1234.5 with two decimals is 123450 units, giving "50" here
  // and leaving 1234 for the whole part.
  for (int d = 0; d < decimals_; ++d) {
    fraction.insert(fraction.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  }
  std::string whole;
  int digits = 0;
  do {
    if (grouped_ && digits > 0 && digits % 3 == 0) whole.insert(whole.begin(), ',');
    whole.insert(whole.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
    ++digits;
  } while (magnitude > 0);

  std::string out = whole;
  if (decimals_ > 0) out += "." + fraction;
  if (zeros_) {
    // The sign takes one of the positions: -42 under "n05" is padded to "0042" and then becomes
    // "-0042".
    const std::size_t room = static_cast<std::size_t>(width_) - (negative ? 1 : 0);
    if (out.size() < room) out.insert(0, room - out.size(), '0');
  }
  if (negative) out.insert(out.begin(), '-');
  if (out.size() > static_cast<std::size_t>(width_)) return std::string(width_, '#');
  return out;
}

// Copies the accepted characters without their commas and converts the copy: "1,234.50 kg" is read
// as 1234.5. A comma before the first digit ends the whole part.
double read_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string plain;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) plain += text[i++];
  bool any = false;
  for (; i < text.size(); ++i) {
    if (is_digit(text[i])) {
      plain += text[i];
      any = true;
    } else if (text[i] != ',' || !any) {
      break;
    }
  }
  if (i < text.size() && text[i] == '.') {
    plain += '.';
    for (++i; i < text.size() && is_digit(text[i]); ++i) {
      plain += text[i];
      any = true;
    }
  }
  if (!any) return 0;
  return std::strtod(plain.c_str(), nullptr);
}

}  // namespace kpl52::report
