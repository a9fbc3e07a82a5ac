#include "cheque/amount_figure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kpl52::cheque {
namespace {

TEST(RoundedCents, RoundsTheDecimalValue) {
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
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(rounded_cents(c.amount), c.cents) << c.amount;
}

TEST(DollarFigure, GroupsOfThreeAndTwoDecimals) {
  const struct {
    std::int64_t cents;
    const char* text;
  } cases[] = {
      {0, "$0.00"},
      {5, "$0.05"},
      {45, "$0.45"},
      {100, "$1.00"},
      {99999, "$999.99"},
      {100000, "$1,000.00"},
      {1234567, "$12,345.67"},
      {123456789, "$1,234,567.89"},
      {100000000000, "$1,000,000,000.00"},
      {99999999999999, "$999,999,999,999.99"},
  };
  for (const auto& c : cases) EXPECT_EQ(dollar_figure(c.cents), c.text) << c.cents;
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

}  // namespace
}  // namespace kpl52::cheque
