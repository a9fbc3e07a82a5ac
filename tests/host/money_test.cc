/*
 * Checks the path of an amount between a database real, whole cents and printed text. Reals become
 * cents only within 0 to kMaxCents, and cents turn back into reals without loss. Two kinds of text
 * are kept apart: the plain form for cents, and the log form, which shows a refused amount exactly
 * as it was held.
 */
#include "host/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kpl52 {
namespace {

// The double nearest 1.005 lies just below it, so rounding its binary value would give 100 cents;
// rounding the text "1.005" gives 101. The range is checked after rounding at the top, where
// 999999999999.995 would become one cent too many, but -0.001 is refused although it would round
// to 0.
TEST(MoneyCents, RoundsTheShortestDecimalTextHalfAwayFromZero) {
  const struct {
    double amount;
    std::optional<std::int64_t> cents;
  } cases[] = {
      {0, 0},
      {-0.0, 0},
      {0.004, 0},
      {0.005, 1},
      {0.29, 29},
      {0.45, 45},
      {1.005, 101},
      {2.675, 268},
      {8.345, 835},
      {12345.67, 1234567},
      {9999999999.995, 1000000000000},
      {999999999999.99, 99999999999999},
      {5e-324, 0},
      {-0.001, std::nullopt},
      {-1, std::nullopt},
      {1e13, std::nullopt},
      {999999999999.995, std::nullopt},
      {1e300, std::nullopt},
      {-std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(money_cents(c.amount), c.cents) << c.amount;
}

// Booked cents read back as the same cents, over the whole range.
TEST(MoneyReal, ReadsBackAsItsCents) {
  for (const Cents c : {Cents{0}, Cents{1}, Cents{13}, Cents{101}, Cents{268}, Cents{1008},
                        Cents{1234567}, Cents{100000000000000 - 1}, kMaxCents}) {
    EXPECT_EQ(money_cents(money_real(c)), c) << c;
  }
  // Steps of 7 reach every ending from 00 to 99, since 7 and 100 share no factor; ASSERT stops at
  // the first mismatch.
  for (Cents c = 0; c < 200000; c += 7) ASSERT_EQ(money_cents(money_real(c)), c) << c;
}

// The smallest Cents value has no positive counterpart in its type, so the sign cannot be handled
// by simply negating it.
TEST(CentsText, PlainDecimalWithTwoPlaces) {
  const struct {
    Cents cents;
    const char* text;
  } cases[] = {
      {0, "0.00"},
      {5, "0.05"},
      {101, "1.01"},
      {-26, "-0.26"},
      {kMaxCents, "999999999999.99"},
      {std::numeric_limits<Cents>::min(), "-92233720368547758.08"},
  };
  for (const auto& c : cases) EXPECT_EQ(cents_text(c.cents), c.text) << c.cents;
}

TEST(AmountLogText, TheAmountAsHeldNeverRounded) {
  const struct {
    double amount;
    const char* text;
  } cases[] = {
      {0, "0.00"},
      {-0.0, "0.00"},
      {12345.67, "12,345.67"},
      {0.45, "0.45"},
      {-0.004, "-0.004"},
      {-12345.6, "-12,345.60"},
      {0.125, "0.125"},
      {1e12, "1,000,000,000,000.00"},
      {std::numeric_limits<double>::infinity(), "INFINITO"},
      {-std::numeric_limits<double>::infinity(), "-INFINITO"},
      {std::numeric_limits<double>::quiet_NaN(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(amount_log_text(c.amount), c.text) << c.amount;
  // The largest real is written out whole: 309 digits and their commas.
  EXPECT_EQ(amount_log_text(std::numeric_limits<double>::max()).size(), 309 + 102 + 3);
}

// NaN has no amount text, so it gets a wording of its own.
TEST(InvalidAmountText, NamesTheAmountAndTheColumn) {
  EXPECT_EQ(invalid_amount_text(1e13, "CIG.VR_NETO"),
            "VALOR 10,000,000,000,000.00 NO VALIDO EN CIG.VR_NETO");
  EXPECT_EQ(invalid_amount_text(-std::numeric_limits<double>::infinity(), "CIGD.VALOR"),
            "VALOR -INFINITO NO VALIDO EN CIGD.VALOR");
  EXPECT_EQ(invalid_amount_text(std::nan(""), "FCT.VR_TOTAL"), "VALOR NO NUMERICO EN FCT.VR_TOTAL");
}

}  // namespace
}  // namespace kpl52
