/*
 * Checks that dollar_figure turns a count of cents into dollars with commas between thousands,
 * from zero to one cent under a trillion dollars.
 */
#include "cheque/amount_figure.h"

#include <gtest/gtest.h>

namespace kpl52::cheque {
namespace {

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
  // Streaming the cents makes a failure name its row.
  for (const auto& c : cases)
    EXPECT_EQ(dollar_figure(Cents::from_count(c.cents)), c.text) << c.cents;
}

}  // namespace
}  // namespace kpl52::cheque
