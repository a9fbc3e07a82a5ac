// Pictures: how a report control formats the value of its cell.
//
//   "sN"        the text, cut to its first N characters (trailing blanks are not drawn)
//   "nW", "NW"  the value read as a whole number, at most W positions
//   "nW.D", "NW.D"  the value with D decimals, rounded, at most W positions
//   leading "0" after the letter (n03): leading zeros up to W positions
//   trailing "b" or "B": blank when the value is zero (after rounding)
//   upper-case "N": thousands grouped with ","; lower-case "n": no grouping
// A number that does not fit its W positions shows W "#" characters. A number is formatted
// without leading blanks: the control's alignment places it.
#pragma once

#include <string>
#include <string_view>

namespace kpl52::report {

class Picture {
 public:
  enum class Kind { kNone, kString, kNumber };

  Picture() = default;
  // Throws std::invalid_argument for a picture this engine does not know.
  static Picture parse(std::string_view text);

  Kind kind() const { return kind_; }
  int width() const { return width_; }
  int decimals() const { return decimals_; }
  bool blank_when_zero() const { return blank_zero_; }
  bool grouped() const { return grouped_; }

  // Formats a text value (Windows-1252). A number picture reads the text as a number.
  std::string format_text(std::string_view value) const;
  // Formats a numeric value.
  std::string format_number(double value) const;

 private:
  Kind kind_ = Kind::kNone;
  int width_ = 0;
  int decimals_ = 0;
  bool blank_zero_ = false;
  bool grouped_ = false;
  bool zeros_ = false;
};

// Reads a number from text as the report does: leading blanks, an optional sign, digits with
// optional "," grouping and a "." fraction; reading stops at the first other character. No
// digits read as 0.
double read_number(std::string_view text);

}  // namespace kpl52::report
