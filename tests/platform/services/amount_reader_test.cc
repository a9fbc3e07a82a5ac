#include "platform/services/amount_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "cents_print.h"
#include "platform/services/amount_words.h"
#include "w1252.h"

namespace kpl52::services {
namespace {

using kpl52::support::w1252;

std::optional<std::int64_t> read(const char* utf8) {
  const std::optional<Cents> cents = amount_from_words(w1252(utf8));
  if (!cents) return std::nullopt;
  return cents->count();
}

std::optional<std::int64_t> read_in(const char* utf8, const char* currency) {
  const std::optional<Cents> cents = amount_from_words(w1252(utf8), w1252(currency));
  if (!cents) return std::nullopt;
  return cents->count();
}

TEST(AmountFromWords, ReadsHandWrittenAmounts) {
  const struct {
    const char* words;
    std::int64_t cents;
  } cases[] = {
      {"CERO PESOS M/CTE", 0},
      {"CERO PESOS CON UN CENTAVO M/CTE", 1},
      {"UN PESO M/CTE", 100},
      {"VEINTIÚN PESOS M/CTE", 2100},
      {"TREINTA Y UN PESOS CON VEINTIÚN CENTAVOS M/CTE", 3121},
      {"CIEN PESOS M/CTE", 10000},
      {"CIENTO UN PESOS M/CTE", 10100},
      {"MIL PESOS M/CTE", 100000},
      {"MIL UN PESOS M/CTE", 100100},
      {"VEINTIÚN MIL PESOS M/CTE", 2100000},
      {"UN MILLÓN DE PESOS M/CTE", 100000000},
      {"UN MILLÓN UN PESOS M/CTE", 100000100},
      {"UN MILLÓN DE PESOS CON UN CENTAVO M/CTE", 100000001},
      {"MIL MILLONES DE PESOS M/CTE", 100000000000},
      {"MIL UN MILLONES DE PESOS M/CTE", 100100000000},
      {"DOS MILLONES QUINIENTOS MIL PESOS CON CINCUENTA CENTAVOS M/CTE", 250000050},
      {"NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE MILLONES NOVECIENTOS "
       "NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE PESOS CON NOVENTA Y NUEVE CENTAVOS M/CTE",
       99999999999999},
      {"UN PESO M/CTE   ", 100},  // trailing blanks carry no meaning
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.words), c.cents) << c.words;
}

TEST(AmountFromWords, RefusesMalformedText) {
  const char* malformed[] = {
      "",
      " ",
      "M/CTE",
      "PESOS M/CTE",
      "UN PESO",              // no M/CTE
      "UN PESO M/CTE M/CTE",  // something after the end
      "UN PESO M/CTE X",
      "***UN PESO M/CTE***",  // the cheque's wrapping is the caller's to strip
      " UN PESO M/CTE",       // leading blank
      "UN  PESO M/CTE",       // two blanks
      "un peso m/cte",        // lower case
      "UNO PESOS M/CTE",      // long form before a noun
      "UN PESOS M/CTE",       // one takes the singular
      "DOS PESO M/CTE",       // more than one takes the plural
      "CIENTO UN PESO M/CTE",
      "VEINTIUNO PESOS M/CTE",
      "VEINTIUN PESOS M/CTE",  // accent missing
      "DIECISEIS PESOS M/CTE",
      "DIEZ Y SEIS PESOS M/CTE",  // 16 to 29 are one word
      "VEINTE Y UN PESOS M/CTE",
      "TREINTA Y DIEZ PESOS M/CTE",
      "TREINTA Y PESOS M/CTE",
      "TREINTA UN PESOS M/CTE",  // "Y" missing
      "Y UN PESOS M/CTE",
      "CIENTO PESOS M/CTE",   // 100 alone is CIEN
      "CIEN UN PESOS M/CTE",  // CIENTO before a rest
      "CIENTO CIEN PESOS M/CTE",
      "DOSCIENTOS CIEN PESOS M/CTE",
      "QUINCIENTOS PESOS M/CTE",
      "SIETECIENTOS PESOS M/CTE",
      "NUEVECIENTOS PESOS M/CTE",
      "UN MIL PESOS M/CTE",  // 1000 is MIL
      "MIL MIL PESOS M/CTE",
      "DOS MIL MIL PESOS M/CTE",
      "MIL DOS MIL PESOS M/CTE",
      "UN MILLÓN PESOS M/CTE",  // whole millions take DE
      "DOS MILLONES PESOS M/CTE",
      "UN MILLÓN UN DE PESOS M/CTE",  // DE only after whole millions
      "UN MILLÓN DE UN PESOS M/CTE",
      "CIEN DE PESOS M/CTE",
      "DOS MILLÓN DE PESOS M/CTE",
      "UN MILLONES DE PESOS M/CTE",
      "MIL MILLÓN DE PESOS M/CTE",
      "MILLÓN DE PESOS M/CTE",
      "UN MILLON DE PESOS M/CTE",  // accent missing
      "DOS MILLONES UN MILLÓN DE PESOS M/CTE",
      "MIL MILLONES MIL MILLONES DE PESOS M/CTE",
      "UN MILLÓN MILLONES DE PESOS M/CTE",
      "CERO UN PESOS M/CTE",
      "CERO DE PESOS M/CTE",
      "CERO PESO M/CTE",
      "DE PESOS M/CTE",
      "CINCUENTA CENTAVOS M/CTE",  // whole part missing
      "UN PESO CON M/CTE",
      "UN PESO CON CENTAVOS M/CTE",
      "UN PESO CON CERO CENTAVOS M/CTE",
      "UN PESO CON UN CENTAVOS M/CTE",
      "UN PESO CON DOS CENTAVO M/CTE",
      "UN PESO CON CIEN CENTAVOS M/CTE",
      "UN PESO CON MIL CENTAVOS M/CTE",
      "UN PESO CON UN M/CTE",
      "UN PESO CENTAVOS M/CTE",
      "UN DÓLAR M/CTE",  // another currency than asked for
  };
  for (const char* words : malformed) EXPECT_EQ(read(words), std::nullopt) << '"' << words << '"';
}

TEST(AmountFromWords, OtherCurrency) {
  const char* const dollars = "DÓLAR,DÓLARES";
  const char* const two_words = "DÓLAR AMERICANO,DÓLARES AMERICANOS";
  const struct {
    const char* words;
    const char* currency;  // singular and plural (UTF-8 here)
    std::optional<std::int64_t> cents;
  } cases[] = {
      {"UN DÓLAR M/CTE", dollars, 100},
      {"UN MILLÓN DE DÓLARES M/CTE", dollars, 100000000},
      {"UN DÓLAR M/CTE", " dólar,dólares", 100},
      {"UN PESO M/CTE", dollars, std::nullopt},
      {"DOS DÓLAR M/CTE", dollars, std::nullopt},
      {"DOS DÓLARES AMERICANOS M/CTE", two_words, 200},
      {"DOS DÓLARES M/CTE", two_words, std::nullopt},
      {"UN PESO M/CTE", "PESO", std::nullopt},
      {"UN PESO M/CTE", "PESO,PESOS,X", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_in(c.words, c.currency), c.cents) << c.words << " in " << c.currency;
  }
}

// What the writer gives must read back as its amount, to the cent, over the whole range.
// The number of digits is drawn first so that every magnitude gets its share of draws.
TEST(AmountWordsProperty, WordsReadBackToTheCent) {
  std::mt19937_64 random(20240305);
  std::uniform_int_distribution<int> digits(1, 14);
  for (int draw = 0; draw < 200000; ++draw) {
    const int d = digits(random);
    const std::int64_t low = d == 1 ? 0 : static_cast<std::int64_t>(std::pow(10, d - 1));
    const std::int64_t high = static_cast<std::int64_t>(std::pow(10, d)) - 1;
    const std::int64_t cents = std::uniform_int_distribution<std::int64_t>(low, high)(random);
    const double amount = static_cast<double>(cents) / 100.0;
    ASSERT_EQ(money_cents(amount), Cents::from_count(cents)) << amount;
    const std::string words = amount_in_words(amount);
    ASSERT_EQ(amount_from_words(words), Cents::from_count(cents))
        << '"' << words << "\" for cents " << cents;
    ASSERT_EQ(words.find("  "), std::string::npos) << words;
  }
}

// Amounts off the cent grid, as arithmetic leaves them, read back as their rounded value.
TEST(AmountWordsProperty, OffGridAmountsReadBackRounded) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-3, 11);
  for (int draw = 0; draw < 50000; ++draw) {
    const double amount = mantissa(random) * std::pow(10.0, exponent(random));
    const std::optional<Cents> cents = money_cents(amount);
    ASSERT_TRUE(cents.has_value()) << amount;
    ASSERT_LE(std::fabs(static_cast<double>(cents->count()) / 100.0 - amount),
              0.005 + 1e-12 * amount)
        << amount;
    ASSERT_EQ(amount_from_words(amount_in_words(amount)), cents) << amount;
  }
}

}  // namespace
}  // namespace kpl52::services
