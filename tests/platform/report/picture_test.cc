/*
 * Checks with two tables, one for text and one for numbers, how a picture string turns a cell
 * value into what is printed. Each case parses its picture anew and compares the result exactly;
 * the single tests after them cover numbers too wide for the picture, text read as a number, and
 * pictures that are refused.
 */
#include "platform/report/picture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kpl52::report {
namespace {

struct TextCase {
  const char* picture;
  std::string value;
  std::string shown;
};

class PictureText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PictureText, FormatsTheCellText) {
  const auto& c = GetParam();
  EXPECT_EQ(Picture::parse(c.picture).format_text(c.value), c.shown)
      << c.picture << " of \"" << c.value << "\"";
}

// The b makes zero print as nothing: "0 " is empty under n2b but "0" under n2. A number with too
// many digits becomes hashes and is not cut, since "12" for 123 would look like a real value.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureText,
    ::testing::Values(
        // A payee of 100 characters shows its first 65.
        TextCase{"s65", std::string(60, 'A') + "BCDEFGHIJK" + std::string(30, 'Z'),
                 std::string(60, 'A') + "BCDEF"},
        // An account of 16 shows 12; a description of 29 shows 25.
        TextCase{"s12", "1105050100000001", "110505010000"},
        TextCase{"s25", "FACTURA PROVEEDOR 12345-67", "FACTURA PROVEEDOR 12345-6"},
        // Trailing blanks are not drawn; leading ones are kept.
        TextCase{"s18", "  12,00    ", "  12,00"}, TextCase{"s1", " ", ""},
        // Whole numbers from text: a one-digit day held as digit and blank, a year, zero.
        TextCase{"n2b", "5 ", "5"}, TextCase{"n2b", "12", "12"}, TextCase{"n2b", "  ", ""},
        TextCase{"n2b", "0 ", ""}, TextCase{"n4b", "2024", "2024"}, TextCase{"n4b", "0000", ""},
        TextCase{"n2", "0 ", "0"}, TextCase{"n2b", "123", "##"},
        // Windows-1252 bytes pass through.
        TextCase{"s20", "Descripci\xF3n", "Descripci\xF3n"}));

struct NumberCase {
  const char* picture;
  double value;
  const char* shown;
};

class PictureNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(PictureNumber, FormatsTheNumber) {
  const auto& c = GetParam();
  EXPECT_EQ(Picture::parse(c.picture).format_number(c.value), c.shown)
      << c.picture << " of " << c.value;
}

// The 13 in N13.2B counts commas and point too: 99,999,999.99 is exactly 13 characters. Rounding
// comes before the test for zero and before grouping, so 0.004 prints nothing and 999.999 gains a
// comma.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureNumber,
    ::testing::Values(NumberCase{"N13.2B", 0.0, ""},    // zero prints as blanks, not 0.00
                      NumberCase{"N13.2B", 0.004, ""},  // zero after rounding to cents
                      NumberCase{"N13.2B", 0.005, "0.01"},
                      NumberCase{"N13.2B", 1234567.891, "1,234,567.89"},
                      NumberCase{"N13.2B", 999.999, "1,000.00"},
                      NumberCase{"N13.2B", -1500.5, "-1,500.50"},
                      NumberCase{"N13.2B", 99999999.99, "99,999,999.99"},  // 13: fits
                      NumberCase{"N13.2", 0.0, "0.00"}, NumberCase{"n4b", 2024.0, "2024"},
                      NumberCase{"n4", 12345.0, "####"}, NumberCase{"n03", 7.0, "007"},
                      NumberCase{"N3", 5.0, "5"}));

// The smaller value, 999,999,999.99, already needs 14 characters; the hashes fill the picture's
// width of 13.
TEST(Picture, TooWideNumbersShowHashes) {
  EXPECT_EQ(Picture::parse("N13.2B").format_number(999999999.99), std::string(13, '#'));
  EXPECT_EQ(Picture::parse("N13.2B").format_number(9999999999.99), std::string(13, '#'));
}

// Reading skips leading blanks and grouping commas and stops at the first character that cannot
// belong to the number.
TEST(Picture, NumberPicturesReadTextAsNumbers) {
  EXPECT_EQ(Picture::parse("N13.2B").format_text(" 1,234.5"), "1,234.50");
  EXPECT_EQ(Picture::parse("N13.2B").format_text("abc"), "");
  EXPECT_DOUBLE_EQ(read_number("  -12.25xyz"), -12.25);
  EXPECT_DOUBLE_EQ(read_number(""), 0);
}

TEST(Picture, UnknownPicturesAreRefused) {
  for (const char* bad : {"x12", "s", "sA", "n", "N13.", "N13.2C", "s12b", "n0"}) {
    EXPECT_THROW(Picture::parse(bad), std::invalid_argument) << bad;
  }
  // An empty picture is no error, unlike the bad ones above.
  EXPECT_EQ(Picture::parse("").kind(), Picture::Kind::kNone);
}

}  // namespace
}  // namespace kpl52::report
