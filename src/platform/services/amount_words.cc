/*
 * Builds the Spanish wording of an amount by appending words to one string, from the millions down
 * to the cents. The amount is turned into whole cents first, so the splitting that follows is
 * exact integer division. Millions and the remaining units go through the same nested helpers,
 * which expect a count of at least one; zero is worded separately by the entry function. A bad
 * amount or currency yields an empty string before a word is written.
 */
#include "platform/services/amount_words.h"

#include <array>

#include "host/text.h"

namespace kpl52::services {

namespace {

// Windows-1252 spellings; accented letters are written as escapes (no letter that follows one
// is a hex digit).
constexpr std::array<std::string_view, 30> kBelowThirty = {
    "CERO",         "UN",          "DOS",           "TRES",        "CUATRO",       "CINCO",
    "SEIS",         "SIETE",       "OCHO",          "NUEVE",       "DIEZ",         "ONCE",
    "DOCE",         "TRECE",       "CATORCE",       "QUINCE",      "DIECIS\xC9IS", "DIECISIETE",
    "DIECIOCHO",    "DIECINUEVE",  "VEINTE",        "VEINTI\xDAN", "VEINTID\xD3S", "VEINTITR\xC9S",
    "VEINTICUATRO", "VEINTICINCO", "VEINTIS\xC9IS", "VEINTISIETE", "VEINTIOCHO",   "VEINTINUEVE",
};

// Indexed by the tens digit. Slots 0 to 2 are not read, because numbers under 30 come from
// kBelowThirty.
constexpr std::array<std::string_view, 10> kTens = {
    "", "", "", "TREINTA", "CUARENTA", "CINCUENTA", "SESENTA", "SETENTA", "OCHENTA", "NOVENTA",
};

// Indexed by the hundreds digit; exactly 100 is worded as CIEN before this table is consulted.
constexpr std::array<std::string_view, 10> kHundreds = {
    "",           "CIENTO",      "DOSCIENTOS",  "TRESCIENTOS", "CUATROCIENTOS",
    "QUINIENTOS", "SEISCIENTOS", "SETECIENTOS", "OCHOCIENTOS", "NOVECIENTOS",
};

// Puts the blank before a word, and only when something precedes it, so the text has no leading or
// trailing blank.
void add_word(std::string& out, std::string_view word) {
  if (!out.empty()) out += ' ';
  out += word;
}

// 1..99, in the shortened form that stands before a noun ("UN", "VEINTIÚN", "TREINTA Y UN").
void add_below_hundred(std::string& out, int n) {
  // Zero would come out as CERO here, so callers skip the call when there is nothing to word.
  if (n < 30) {
    add_word(out, kBelowThirty[n]);
    return;
  }
  add_word(out, kTens[n / 10]);
  if (n % 10 != 0) {
    add_word(out, "Y");
    add_word(out, kBelowThirty[n % 10]);
  }
}

// 1..999.
void add_below_thousand(std::string& out, int n) {
  if (n == 100) {
    add_word(out, "CIEN");
    return;
  }
  if (n >= 100) add_word(out, kHundreds[n / 100]);
  if (n % 100 != 0) add_below_hundred(out, n % 100);
}

// 1..999,999.
void add_below_million(std::string& out, std::int64_t n) {
  const int thousands = static_cast<int>(n / 1000);
  const int units = static_cast<int>(n % 1000);
  // A single thousand adds no count: 1,000 is "MIL", while 100,000 is "CIEN MIL" and 21,500 is
  // "VEINTIÚN MIL QUINIENTOS".
  if (thousands > 1) add_below_thousand(out, thousands);
  if (thousands >= 1) add_word(out, "MIL");
  if (units != 0) add_below_thousand(out, units);
}

struct Currency {
  std::string singular;
  std::string plural;
};

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::optional<Currency> read_currency(std::string_view text) {
  if (text.empty()) return Currency{"PESO", "PESOS"};
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view singular = trim_blanks(text.substr(0, comma));
  const std::string_view plural = trim_blanks(text.substr(comma + 1));
  if (singular.empty() || plural.empty()) return std::nullopt;
  // Checked after trimming, so only blanks between the words of a name count.
  if (singular.find("  ") != std::string_view::npos ||
      plural.find("  ") != std::string_view::npos) {
    return std::nullopt;
  }
  return Currency{upper(singular), upper(plural)};
}

}  // namespace

std::string amount_in_words(double amount, std::string_view currency) {
  const std::optional<Cents> cents = money_cents(amount);
  const std::optional<Currency> names = read_currency(currency);
  if (!cents || !names) return {};

  // For 2500000.5 the count is 250,000,050 cents: whole 2,500,000, fraction 50, millions 2 and
  // rest 500,000.
  const std::int64_t whole = cents->count() / 100;
  const int fraction = static_cast<int>(cents->count() % 100);
  const std::int64_t millions = whole / 1'000'000;
  const std::int64_t rest = whole % 1'000'000;

  std::string out;
  out.reserve(160);
  if (whole == 0) {
    add_word(out, "CERO");
  } else {
    if (millions == 1) {
      add_word(out, "UN");
      add_word(out, "MILL\xD3N");
    } else if (millions > 1) {
      // The money limit keeps millions at or below 999,999, the range of this helper; 1,000
      // millions become "MIL MILLONES".
      add_below_million(out, millions);
      add_word(out, "MILLONES");
    }
    if (rest != 0) {
      add_below_million(out, rest);
    } else {
      // Reached only with at least one million, since whole is not zero and rest is.
      add_word(out, "DE");  // whole millions: "UN MILLÓN DE PESOS"
    }
  }
  // Cents do not affect the choice: 1.50 is "UN PESO CON CINCUENTA CENTAVOS".
  add_word(out, whole == 1 ? names->singular : names->plural);
  if (fraction != 0) {
    add_word(out, "CON");
    add_below_hundred(out, fraction);
    add_word(out, fraction == 1 ? "CENTAVO" : "CENTAVOS");
  }
  add_word(out, "M/CTE");
  return out;
}

}  // namespace kpl52::services
