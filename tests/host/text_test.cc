/*
 * Checks the zero-terminated and blank-padded text fields, the comparing, joining and upper-casing
 * built on them, and the byte layout of the packed records. The text tests mostly walk a table of
 * inputs and expected results, so a new edge case is one more row. No state is shared, and the
 * tests can run in any order.
 */
#include "host/text.h"

#include <gtest/gtest.h>

#include "host/records.h"
#include "host/work_areas.h"

namespace kpl52 {
namespace {

TEST(Text, StoreCutsToCapacityAndZeroTerminates) {
  struct Case {
    std::string_view value;
    std::string_view stored;
  } cases[] = {
      {"", ""}, {"abc", "abc"}, {"abcde", "abcd"}, {"abcdefgh", "abcd"}, {"ab  ", "ab  "},
  };
  for (const auto& c : cases) {
    // Five bytes hold four characters and the closing zero, so "abcde" is kept as "abcd".
    Text<5> t;
    t = c.value;
    EXPECT_EQ(t.view(), c.stored) << c.value;
    EXPECT_EQ(t.data[4], '\0');
  }
}

TEST(Text, PaddedStoreFillsWithBlanksAndCuts) {
  struct Case {
    std::string_view value;
    std::string_view stored;
  } cases[] = {{"", "    "}, {"ab", "ab  "}, {"abcd", "abcd"}, {"abcdef", "abcd"}};
  for (const auto& c : cases) {
    PText<4> t;
    t = c.value;
    EXPECT_EQ(t.view(), c.stored) << c.value;
  }
}

// The shorter text counts as filled up with blanks, so a tab (9) sorts before the empty text,
// whose filling is 32.
TEST(Text, ComparisonIsBlankPaddedAndCaseSensitive) {
  struct Case {
    std::string_view a, b;
    int sign;
  } cases[] = {
      {"N", "N", 0},   {"N", "N   ", 0}, {"n", "N", 1},  {"", "   ", 0},
      {"A", "AB", -1}, {"AB", "A", 1},   {"\t", "", -1}, {"\xe1", "z", 1},  // bytes are unsigned
  };
  for (const auto& c : cases) {
    const int r = compare_padded(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
  PText<9> dest;
  dest = "Disco";
  EXPECT_TRUE(dest == "Disco");
  EXPECT_FALSE(dest == "disco");
  EXPECT_TRUE(equal_nocase(dest.view(), "DISCO"));
}

// Leading blanks stay, and so do those of plain literals such as " - ".
TEST(Text, JoinRemovesTrailingBlanksOfFieldsOnly) {
  PText<10> a("123");
  Text<10> b("Banco X  ");
  EXPECT_EQ(join(a, " - ", b), "123 - Banco X");
  Text<20> lead("  lead  ");
  EXPECT_EQ(join("*** ", lead, " **********"), "***   lead **********");
  EXPECT_EQ(upper("Banco x \xf1\xe9"), "BANCO X \xd1\xc9");
}

TEST(Records, FixedLayouts) {
  EXPECT_EQ(sizeof(MchRecord), 1218u);
  EXPECT_EQ(sizeof(Dto), 151u);
  // The column description covers the whole packed record, field after field.
  const TableDesc& mch = table_desc(TableId::MCH);
  ASSERT_EQ(mch.fields.size(), 64u);
  std::size_t at = 0;
  for (const FieldDesc& f : mch.fields) {
    // Each field must start where the one before it ended, so a gap or overlap fails at the first
    // column it shifts.
    EXPECT_EQ(f.offset, at) << f.column;
    at += f.size;
  }
  EXPECT_EQ(at, 1218u);
  EXPECT_EQ(mch.fields.front().column, "COMPANIA");
  EXPECT_EQ(mch.fields.back().column, "IMPUTACION");
}

}  // namespace
}  // namespace kpl52
