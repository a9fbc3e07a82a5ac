/*
 * Checks how record values cross into database text and back. Stamps, a date with a time, are
 * written as ISO text and parsed again, including spellings that stamp_text does not produce
 * itself. Record fields are read straight from memory through a FieldDesc giving offset, size and
 * kind.
 */
#include "platform/db/record_codec.h"

#include <gtest/gtest.h>

namespace kpl52::db {
namespace {

// Hundredths of a second since midnight, plus one, so that 0 stays free to mean no time. Midnight
// is 1, and 10:11:12.34 is 36672 * 100 + 34 + 1 = 3667235.
Time hms(int h, int m, int s, int cs = 0) { return ((h * 60 + m) * 60 + s) * 100 + cs + 1; }

TEST(Timestamps, AreWrittenAsIsoTextAndReadBack) {
  const Date d = date_from_ymd(2026, 12, 1);
  struct Case {
    Stamp stamp;
    const char* text;
  };
  const Case cases[] = {
      {{d, hms(10, 11, 12, 34)}, "2026-12-01 10:11:12.34"},
      {{d, hms(10, 11, 12, 5)}, "2026-12-01 10:11:12.05"},
      {{d, hms(0, 0, 0)}, "2026-12-01 00:00:00"},
      {{d, hms(23, 59, 59, 99)}, "2026-12-01 23:59:59.99"},
      {{d, 0}, "2026-12-01"},
      {{0, 0}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stamp_text(c.stamp), c.text);
    const Stamp back = stamp_from_text(c.text);
    EXPECT_EQ(back.date, c.stamp.date) << c.text;
    EXPECT_EQ(back.time, c.stamp.time) << c.text;
  }
}

TEST(Timestamps, OtherSpellingsOfTheDatabaseAreRead) {
  const Date d = date_from_ymd(2026, 12, 1);
  struct Case {
    const char* text;
    Stamp stamp;
  };
  // Extra digits are cut, not rounded: .345678 gives 34. An impossible hour loses the time but
  // keeps the date, while an impossible date loses both.
  const Case cases[] = {
      {"2026-12-01 10:11:12.3", {d, hms(10, 11, 12, 30)}},       // trailing zeros dropped
      {"2026-12-01 10:11:12.345678", {d, hms(10, 11, 12, 34)}},  // microseconds
      {"2026-12-01T10:11:12", {d, hms(10, 11, 12)}},
      {"2026-12-01 25:00:00", {d, 0}},
      {"2026-02-30 10:00:00", {0, 0}},
      {"mañana", {0, 0}},
  };
  for (const Case& c : cases) {
    const Stamp s = stamp_from_text(c.text);
    EXPECT_EQ(s.date, c.stamp.date) << c.text;
    EXPECT_EQ(s.time, c.stamp.time) << c.text;
  }
}

TEST(FieldValues, TextLosesTrailingBlanksAndEndsAtItsZero) {
  struct Rec {
    Text<11> t;
    PText<8> p;
  };
  Rec r;
  r.t = "ab c  ";
  // The single byte F1 in the record comes out as a two-byte UTF-8 ñ.
  r.p = "x\xF1  ";
  const FieldDesc t{"T", offsetof(Rec, t), sizeof r.t, FieldKind::kText};
  const FieldDesc p{"P", offsetof(Rec, p), sizeof r.p, FieldKind::kPText};
  EXPECT_EQ(std::get<std::string>(field_value(&r, t)), "ab c");
  EXPECT_EQ(std::get<std::string>(field_value(&r, p)), "xñ");
  r.p.data[1] = '\0';
  EXPECT_EQ(std::get<std::string>(field_value(&r, p)), "x");
}

}  // namespace
}  // namespace kpl52::db
