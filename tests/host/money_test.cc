/*
 * Checks the Cents type and the functions that turn amounts into cents, text and messages. The
 * static assertions settle at compile time which conversions and operators exist, so a forbidden
 * one that becomes possible stops the build. The tests then go through tables of amounts and
 * expected results, mostly at the edges: halves, signed zero, the largest amount, infinities and
 * NaN.
 */
#include "host/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>

#include "cents_print.h"

namespace kpl52 {
namespace {

// Cents come only from the money rule or a named count: no real or integer turns into them,
// and they turn into neither, however written.
static_assert(!std::is_constructible_v<Cents, double>);
// is_constructible also sees explicit constructors and conversion operators, which is_convertible
// does not; it is the stronger of the two checks.
static_assert(!std::is_constructible_v<Cents, std::int64_t>);
static_assert(!std::is_constructible_v<Cents, int>);
static_assert(!std::convertible_to<double, Cents>);
static_assert(!std::convertible_to<int, Cents>);
static_assert(!std::is_constructible_v<double, Cents>);
static_assert(!std::is_constructible_v<std::int64_t, Cents>);
static_assert(!std::is_constructible_v<bool, Cents>);
// A requires expression only asks whether the code would compile, so a missing operator yields
// false instead of an error. That is what lets the assertions below state that an operation does
// not exist.
template <typename A, typename B>
concept Adds = requires(A a, B b) {
  a + b;
};
template <typename A, typename B>
concept Subtracts = requires(A a, B b) {
  a - b;
};
template <typename A, typename B>
concept Multiplies = requires(A a, B b) {
  a* b;
};
template <typename A, typename B>
concept Divides = requires(A a, B b) {
  a / b;
};
template <typename A, typename B>
concept Equates = requires(A a, B b) {
  a == b;
};
template <typename A, typename B>
concept Orders = requires(A a, B b) {
  a < b;
};
template <typename A, typename B>
concept Assigns = requires(A a, B b) {
  a = b;
};
template <typename A>
concept Negates = requires(A a) {
  -a;
};
// The positive cases also prove that the concepts can hold; otherwise a faulty concept would make
// each negated assertion below pass unnoticed.
static_assert(Adds<Cents, Cents> && Subtracts<Cents, Cents> && Equates<Cents, Cents> &&
              Orders<Cents, Cents> && Assigns<Cents&, Cents>);
static_assert(!Adds<Cents, int> && !Adds<Cents, double> && !Adds<double, Cents>);
static_assert(!Subtracts<Cents, int> && !Subtracts<double, Cents>);
static_assert(!Equates<Cents, int> && !Equates<Cents, double> && !Orders<Cents, double>);
static_assert(!Orders<int, Cents>);
static_assert(!Multiplies<Cents, int> && !Multiplies<Cents, Cents> && !Divides<Cents, int>);
static_assert(!Negates<Cents>);
static_assert(!Assigns<double&, Cents> && !Assigns<std::int64_t&, Cents>);
static_assert(!Assigns<Cents&, int> && !Assigns<Cents&, double>);
static_assert(std::is_trivially_copyable_v<Cents>);

// What the books do with them, at compile time.
static_assert(Cents() == Cents::from_count(0));
static_assert(Cents::from_count(150) + Cents::from_count(25) == Cents::from_count(175));
// Cents may be negative as a difference: 150 - 175 = -25.
static_assert(Cents::from_count(150) - Cents::from_count(175) == Cents::from_count(-25));
static_assert(Cents::from_count(99) < Cents::from_count(100));
static_assert(Cents::from_count(7).count() == 7);
static_assert(kMaxCents.count() == 99'999'999'999'999);
// The compound operators need a variable to change, so a lambda called on the spot runs them at
// compile time: 0 + 40 - 15 = 25.
static_assert([] {
  Cents c;
  c += Cents::from_count(40);
  c -= Cents::from_count(15);
  return c;
}() == Cents::from_count(25));

constexpr Cents c(std::int64_t n) { return Cents::from_count(n); }

// The double nearest 1.005 lies just below it, so rounding its binary value would give 100; its
// shortest text, "1.005", gives 101. An empty result means the amount is refused. The sign counts
// before rounding: -0.001 is refused though it would round to zero, while -0.0 is accepted.
// 999999999999.995 would round up to one cent above kMaxCents and is refused too.
TEST(MoneyCents, RoundsTheShortestDecimalTextHalfAwayFromZero) {
  const struct {
    double amount;
    std::optional<Cents> cents;
  } cases[] = {
      {0, c(0)},
      {-0.0, c(0)},
      {0.004, c(0)},
      {0.005, c(1)},
      {0.29, c(29)},
      {0.45, c(45)},
      {1.005, c(101)},
      {2.675, c(268)},
      {8.345, c(835)},
      {12345.67, c(1234567)},
      {9999999999.995, c(1000000000000)},
      {999999999999.99, c(99999999999999)},
      {5e-324, c(0)},
      {-0.001, std::nullopt},
      {-1, std::nullopt},
      {1e13, std::nullopt},
      {999999999999.995, std::nullopt},
      {1e300, std::nullopt},
      {-std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& t : cases) EXPECT_EQ(money_cents(t.amount), t.cents) << t.amount;
}

// Booked cents read back as the same cents, over the whole range.
TEST(MoneyReal, ReadsBackAsItsCents) {
  for (const Cents cents : {c(0), c(1), c(13), c(101), c(268), c(1008), c(1234567),
                            c(100000000000000 - 1), kMaxCents}) {
    EXPECT_EQ(money_cents(money_real(cents)), cents);
  }
  // A step of 7 shares no factor with 100, so the loop meets every ending from 00 to 99. ASSERT
  // stops at the first mismatch instead of reporting thousands.
  for (std::int64_t n = 0; n < 200000; n += 7) ASSERT_EQ(money_cents(money_real(c(n))), c(n));
}

// -26 must keep its sign although its whole part is 0. The smallest 64-bit count has no positive
// counterpart in its type, so its text cannot come from simply negating it.
TEST(CentsText, PlainDecimalWithTwoPlaces) {
  const struct {
    Cents cents;
    const char* text;
  } cases[] = {
      {c(0), "0.00"},
      {c(5), "0.05"},
      {c(101), "1.01"},
      {c(-26), "-0.26"},
      {kMaxCents, "999999999999.99"},
      {c(std::numeric_limits<std::int64_t>::min()), "-92233720368547758.08"},
  };
  for (const auto& t : cases) EXPECT_EQ(cents_text(t.cents), t.text) << t.text;
}

// At least two decimals are written, and more when the amount holds them, as in -0.004. Negative
// zero loses its sign and NaN gives an empty text. For the largest real, 309 digits take (309 - 1)
// / 3 = 102 commas, and ".00" adds 3.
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
  // Here c is the table row and hides the helper c() above.
  for (const auto& c : cases) EXPECT_EQ(amount_log_text(c.amount), c.text) << c.amount;
  // The largest real is written out whole: 309 digits and their commas.
  EXPECT_EQ(amount_log_text(std::numeric_limits<double>::max()).size(), 309 + 102 + 3);
}

TEST(InvalidAmountText, NamesTheAmountAndTheColumn) {
  EXPECT_EQ(invalid_amount_text(1e13, "CIG.VR_NETO"),
            "VALOR 10,000,000,000,000.00 NO VALIDO EN CIG.VR_NETO");
  EXPECT_EQ(invalid_amount_text(-std::numeric_limits<double>::infinity(), "CIGD.VALOR"),
            "VALOR -INFINITO NO VALIDO EN CIGD.VALOR");
  // NaN has no text as an amount, so it gets a wording of its own without one.
  EXPECT_EQ(invalid_amount_text(std::nan(""), "FCT.VR_TOTAL"), "VALOR NO NUMERICO EN FCT.VR_TOTAL");
}

}  // namespace
}  // namespace kpl52
