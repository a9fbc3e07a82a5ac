/*
 * Checks how money amounts become Spanish words and how a double is first brought to whole cents.
 * Expected texts are typed in UTF-8 and pass through w1252 before the comparison, because
 * amount_in_words answers in Windows-1252. Both functions are tried at the same half cents and at
 * the same upper edge just under 10^12, so a change to rounding or range has to keep them in step.
 * Outside that range the wording is an empty text and the cents are std::nullopt.
 */
#include "platform/services/amount_words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cents_print.h"
#include "w1252.h"

namespace kpl52::services {
namespace {

using kpl52::support::w1252;

// The amount is a double, so a row such as 1.005 really holds the nearest binary value, slightly
// below what is typed. The rounding rows depend on that.
struct Worded {
  double amount;
  const char* words;  // UTF-8 here; the writer gives Windows-1252
};

// Amounts where the grammar turns, each written out by hand.
const Worded kWorded[] = {
    {0, "CERO PESOS M/CTE"},
    {1, "UN PESO M/CTE"},
    {2, "DOS PESOS M/CTE"},
    {10, "DIEZ PESOS M/CTE"},
    {15, "QUINCE PESOS M/CTE"},
    {16, "DIECISÉIS PESOS M/CTE"},
    {19, "DIECINUEVE PESOS M/CTE"},
    {20, "VEINTE PESOS M/CTE"},
    {21, "VEINTIÚN PESOS M/CTE"},
    {22, "VEINTIDÓS PESOS M/CTE"},
    {23, "VEINTITRÉS PESOS M/CTE"},
    {26, "VEINTISÉIS PESOS M/CTE"},
    {29, "VEINTINUEVE PESOS M/CTE"},
    {30, "TREINTA PESOS M/CTE"},
    {31, "TREINTA Y UN PESOS M/CTE"},
    {45, "CUARENTA Y CINCO PESOS M/CTE"},
    {99, "NOVENTA Y NUEVE PESOS M/CTE"},
    {100, "CIEN PESOS M/CTE"},
    {101, "CIENTO UN PESOS M/CTE"},
    {115, "CIENTO QUINCE PESOS M/CTE"},
    {121, "CIENTO VEINTIÚN PESOS M/CTE"},
    {200, "DOSCIENTOS PESOS M/CTE"},
    {500, "QUINIENTOS PESOS M/CTE"},
    {555, "QUINIENTOS CINCUENTA Y CINCO PESOS M/CTE"},
    {700, "SETECIENTOS PESOS M/CTE"},
    {900, "NOVECIENTOS PESOS M/CTE"},
    {999, "NOVECIENTOS NOVENTA Y NUEVE PESOS M/CTE"},
    {1000, "MIL PESOS M/CTE"},
    {1001, "MIL UN PESOS M/CTE"},
    {1100, "MIL CIEN PESOS M/CTE"},
    {1116, "MIL CIENTO DIECISÉIS PESOS M/CTE"},
    {2000, "DOS MIL PESOS M/CTE"},
    {21000, "VEINTIÚN MIL PESOS M/CTE"},
    {21021, "VEINTIÚN MIL VEINTIÚN PESOS M/CTE"},
    {31000, "TREINTA Y UN MIL PESOS M/CTE"},
    {100000, "CIEN MIL PESOS M/CTE"},
    {100100, "CIEN MIL CIEN PESOS M/CTE"},
    {101000, "CIENTO UN MIL PESOS M/CTE"},
    {121000, "CIENTO VEINTIÚN MIL PESOS M/CTE"},
    {999999, "NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE PESOS M/CTE"},
    {1000000, "UN MILLÓN DE PESOS M/CTE"},
    {1000001, "UN MILLÓN UN PESOS M/CTE"},
    {1001000, "UN MILLÓN MIL PESOS M/CTE"},
    {1100000, "UN MILLÓN CIEN MIL PESOS M/CTE"},
    {2000000, "DOS MILLONES DE PESOS M/CTE"},
    {21000000, "VEINTIÚN MILLONES DE PESOS M/CTE"},
    {21000021, "VEINTIÚN MILLONES VEINTIÚN PESOS M/CTE"},
    {100000000, "CIEN MILLONES DE PESOS M/CTE"},
    {101000000, "CIENTO UN MILLONES DE PESOS M/CTE"},
    {1000000000, "MIL MILLONES DE PESOS M/CTE"},
    {1001000000, "MIL UN MILLONES DE PESOS M/CTE"},
    {1000001000, "MIL MILLONES MIL PESOS M/CTE"},
    {2000000000, "DOS MIL MILLONES DE PESOS M/CTE"},
    {21000000000, "VEINTIÚN MIL MILLONES DE PESOS M/CTE"},
    {100000000000, "CIEN MIL MILLONES DE PESOS M/CTE"},
    {2500000.5, "DOS MILLONES QUINIENTOS MIL PESOS CON CINCUENTA CENTAVOS M/CTE"},
    {999999999999.99,
     "NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE MILLONES NOVECIENTOS NOVENTA "
     "Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE PESOS CON NOVENTA Y NUEVE CENTAVOS M/CTE"},
    {0.01, "CERO PESOS CON UN CENTAVO M/CTE"},
    {0.02, "CERO PESOS CON DOS CENTAVOS M/CTE"},
    {0.21, "CERO PESOS CON VEINTIÚN CENTAVOS M/CTE"},
    {0.29, "CERO PESOS CON VEINTINUEVE CENTAVOS M/CTE"},
    {0.99, "CERO PESOS CON NOVENTA Y NUEVE CENTAVOS M/CTE"},
    {1.10, "UN PESO CON DIEZ CENTAVOS M/CTE"},
    {21.21, "VEINTIÚN PESOS CON VEINTIÚN CENTAVOS M/CTE"},
    {31.31, "TREINTA Y UN PESOS CON TREINTA Y UN CENTAVOS M/CTE"},
    {1000000.01, "UN MILLÓN DE PESOS CON UN CENTAVO M/CTE"},
    // Rounded to the cent on the decimal value first.
    {1.005, "UN PESO CON UN CENTAVO M/CTE"},
    {2.675, "DOS PESOS CON SESENTA Y OCHO CENTAVOS M/CTE"},
    {0.004, "CERO PESOS M/CTE"},
    {0.995, "UN PESO M/CTE"},
    {999999.995, "UN MILLÓN DE PESOS M/CTE"},
    {999999999999.994,
     "NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE MILLONES NOVECIENTOS NOVENTA "
     "Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE PESOS CON NOVENTA Y NUEVE CENTAVOS M/CTE"},
};

// The rows come in contrasting pairs. CIEN stands alone or before MIL and MILLONES, but 101 takes
// CIENTO. 1000 is MIL, without UN. DE follows MILLÓN or MILLONES only when no whole pesos come
// after: 1000000 has it, 1000001 does not, and 1000000.01 keeps it because cents do not count.
TEST(AmountInWords, WordsWhereTheGrammarTurns) {
  for (const Worded& c : kWorded) {
    // The stream prints six significant digits, so 999999999999.99 and 999999999999.994 both
    // appear as 1e+12; tell such rows apart by their text.
    EXPECT_EQ(amount_in_words(c.amount), w1252(c.words)) << "amount " << c.amount;
  }
}

TEST(AmountInWords, AccentsAreWindows1252Bytes) {
  // Bytes are spelled out here so that a mistake shared by w1252 and the writer cannot hide. A hex
  // escape runs on while hex digits follow; the N ends this one, but a letter from A to F would be
  // swallowed.
  EXPECT_EQ(amount_in_words(21), "VEINTI\xDAN PESOS M/CTE");
  EXPECT_EQ(amount_in_words(1e6), "UN MILL\xD3N DE PESOS M/CTE");
  EXPECT_EQ(amount_in_words(16), "DIECIS\xC9IS PESOS M/CTE");
}

TEST(AmountInWords, CannotWordGivesEmptyText) {
  // A negative amount is refused before rounding: -1e-9 would come to zero cents, yet it has no
  // words. At the top, 999999999999.994 still rounds down to a wordable amount, while .995 does
  // not.
  const double cannot[] = {
      -0.01,
      -1,
      -1e-9,
      std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      999999999999.995,  // rounds to 10^12
      1e12,
      1e13,
      1e300,
      std::numeric_limits<double>::max(),
  };
  for (double a : cannot) EXPECT_EQ(amount_in_words(a), "") << "amount " << a;
}

// Negative zero compares equal to zero, so a test of the sign bit instead of "less than zero"
// would wrongly refuse it.
TEST(AmountInWords, NegativeZeroIsZero) { EXPECT_EQ(amount_in_words(-0.0), "CERO PESOS M/CTE"); }

TEST(AmountInWords, OtherCurrency) {
  const char* dollars = "DÓLAR,DÓLARES";
  // The currency is given as singular, comma, plural. Zero takes the plural, as the 0.01 row
  // shows. The 1.5 row needs outer spaces trimmed and ó raised to Ó, which ASCII-only upper-casing
  // would miss.
  const struct {
    double amount;
    const char* currency;
    const char* words;
  } cases[] = {
      {1, dollars, "UN DÓLAR M/CTE"},
      {21, dollars, "VEINTIÚN DÓLARES M/CTE"},
      {1000000, dollars, "UN MILLÓN DE DÓLARES M/CTE"},
      {0.01, dollars, "CERO DÓLARES CON UN CENTAVO M/CTE"},
      {1.5, " dólar , dólares ", "UN DÓLAR CON CINCUENTA CENTAVOS M/CTE"},
      {2, "DÓLAR AMERICANO,DÓLARES AMERICANOS", "DOS DÓLARES AMERICANOS M/CTE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(amount_in_words(c.amount, w1252(c.currency)), w1252(c.words)) << c.currency;
  }
}

TEST(AmountInWords, MalformedCurrencyGivesEmptyText) {
  // 5 can be worded, so the empty text comes from the currency alone: it needs exactly one comma,
  // a name on both sides, and no double space inside a name.
  for (const char* currency : {"DOLAR", ",", "DOLAR,", ",DOLARES", "A,B,C", " , ", "A  B,C"}) {
    EXPECT_EQ(amount_in_words(5, currency), "") << '"' << currency << '"';
  }
}

TEST(AmountToCents, RoundsTheDecimalValueHalfAwayFromZero) {
  // Multiplying 1.005 by 100 in binary gives just under 100.5 and would round to 100; the decimal
  // value gives 101. 1.0049 must stay 100, which rules out rounding in two steps through 1.005.
  const struct {
    double amount;
    std::int64_t cents;
  } cases[] = {
      {0, 0},
      {0.004, 0},
      {0.005, 1},
      {0.29, 29},
      {0.285, 29},
      {1.005, 101},
      {1.015, 102},
      {2.675, 268},
      {1.0049, 100},
      {8.345, 835},
      {0.1 + 0.2, 30},
      {5e-324, 0},
      {1e-7, 0},
      {12345.67, 1234567},
      {999999999999.99, 99999999999999},
      {999999999999.994, 99999999999999},
      {-0.0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(money_cents(c.amount), Cents::from_count(c.cents)) << "amount " << c.amount;
  }
}

TEST(AmountToCents, NoValueOutsideTheRange) {
  // Zero is a valid count of cents, so a refusal needs std::nullopt. -0.001 is refused although it
  // would round to zero.
  for (const double amount : {-0.001, 999999999999.995, std::nan(""), HUGE_VAL})
    EXPECT_EQ(money_cents(amount), std::nullopt) << "amount " << amount;
}

}  // namespace
}  // namespace kpl52::services
