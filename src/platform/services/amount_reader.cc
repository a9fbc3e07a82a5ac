/*
 * Parses an amount written in Spanish words by recursive descent and returns whole cents, or
 * nothing at the first mismatch. The entry function normalises the currency names, splits
 * everything into words and hands them to a reader that moves one cursor forward: whole units, DE
 * where due, currency, optional cents, M/CTE, end of text. The number methods nest by magnitude,
 * from millions down to units, and share that cursor. A failed number may leave the cursor
 * part-way, so a failure has to end the whole parse, and a reader serves a single read.
 */
#include "platform/services/amount_reader.h"

#include <string>
#include <utility>
#include <vector>

#include "host/text.h"

namespace kpl52::services {

namespace {

// The class of a word decides what may follow it, which its value alone cannot: CIEN and CIENTO
// are both worth 100, yet one refuses a rest and the other demands it.
enum class Kind {
  kUnit,      // 1..9, shortened before a noun: UN, DOS, ..., NUEVE
  kOneWord,   // 10..29: DIEZ ... VEINTINUEVE
  kTens,      // 30, 40, ..., 90; may take "Y" and a unit
  kCien,      // 100 standing alone
  kHundreds,  // CIENTO (must take a rest), DOSCIENTOS ... NOVECIENTOS
};

struct NumberWord {
  std::string_view text;
  Kind kind;
  int value;
};

// Windows-1252: É 0xC9, Ó 0xD3, Ú 0xDA.
constexpr NumberWord kNumberWords[] = {
    {"UN", Kind::kUnit, 1},
    {"DOS", Kind::kUnit, 2},
    {"TRES", Kind::kUnit, 3},
    {"CUATRO", Kind::kUnit, 4},
    {"CINCO", Kind::kUnit, 5},
    {"SEIS", Kind::kUnit, 6},
    {"SIETE", Kind::kUnit, 7},
    {"OCHO", Kind::kUnit, 8},
    {"NUEVE", Kind::kUnit, 9},
    {"DIEZ", Kind::kOneWord, 10},
    {"ONCE", Kind::kOneWord, 11},
    {"DOCE", Kind::kOneWord, 12},
    {"TRECE", Kind::kOneWord, 13},
    {"CATORCE", Kind::kOneWord, 14},
    {"QUINCE", Kind::kOneWord, 15},
    {"DIECIS\xC9IS", Kind::kOneWord, 16},
    {"DIECISIETE", Kind::kOneWord, 17},
    {"DIECIOCHO", Kind::kOneWord, 18},
    {"DIECINUEVE", Kind::kOneWord, 19},
    {"VEINTE", Kind::kOneWord, 20},
    {"VEINTI\xDAN", Kind::kOneWord, 21},
    {"VEINTID\xD3S", Kind::kOneWord, 22},
    {"VEINTITR\xC9S", Kind::kOneWord, 23},
    {"VEINTICUATRO", Kind::kOneWord, 24},
    {"VEINTICINCO", Kind::kOneWord, 25},
    {"VEINTIS\xC9IS", Kind::kOneWord, 26},
    {"VEINTISIETE", Kind::kOneWord, 27},
    {"VEINTIOCHO", Kind::kOneWord, 28},
    {"VEINTINUEVE", Kind::kOneWord, 29},
    {"TREINTA", Kind::kTens, 30},
    {"CUARENTA", Kind::kTens, 40},
    {"CINCUENTA", Kind::kTens, 50},
    {"SESENTA", Kind::kTens, 60},
    {"SETENTA", Kind::kTens, 70},
    {"OCHENTA", Kind::kTens, 80},
    {"NOVENTA", Kind::kTens, 90},
    {"CIEN", Kind::kCien, 100},
    {"CIENTO", Kind::kHundreds, 100},
    {"DOSCIENTOS", Kind::kHundreds, 200},
    {"TRESCIENTOS", Kind::kHundreds, 300},
    {"CUATROCIENTOS", Kind::kHundreds, 400},
    {"QUINIENTOS", Kind::kHundreds, 500},
    {"SEISCIENTOS", Kind::kHundreds, 600},
    {"SETECIENTOS", Kind::kHundreds, 700},
    {"OCHOCIENTOS", Kind::kHundreds, 800},
    {"NOVECIENTOS", Kind::kHundreds, 900},
};

// Compares bytes exactly, so lower case or a missing accent finds nothing. CERO, Y, MIL, MILLÓN
// and MILLONES have no entry: the grammar matches them itself, and a lookup that meets one of them
// returns nullptr, which ends the current group.
const NumberWord* number_word(std::string_view w) {
  for (const NumberWord& n : kNumberWords) {
    if (n.text == w) return &n;
  }
  return nullptr;
}

// Keeps empty pieces instead of skipping them, which is how stray blanks are noticed: a leading,
// trailing or doubled blank, or an empty text, clears ok. The words are views into s, so its
// storage must outlive them.
std::vector<std::string_view> split_words(std::string_view s, bool& ok) {
  std::vector<std::string_view> words;
  ok = true;
  std::size_t start = 0;
  while (true) {
    const std::size_t blank = s.find(' ', start);
    const std::string_view w =
        s.substr(start, blank == std::string_view::npos ? s.npos : blank - start);
    if (w.empty()) ok = false;
    words.push_back(w);
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return words;
}

class Reader {
 public:
  Reader(std::vector<std::string_view> words, std::vector<std::string_view> singular,
         std::vector<std::string_view> plural)
      : w_(std::move(words)), singular_(std::move(singular)), plural_(std::move(plural)) {}

  std::optional<std::int64_t> read() {
    bool whole_millions = false;
    const std::optional<std::int64_t> whole = whole_part(whole_millions);
    if (!whole) return std::nullopt;
    // DE is consumed only after bare millions. Elsewhere it stays unread, so "MIL DE PESOS" fails
    // at the currency that follows.
    if (whole_millions && !accept("DE")) return std::nullopt;
    // The test is on the whole amount, not on the last word read: "UN MILLÓN UN" is 1,000,001 and
    // takes the plural.
    if (!accept_all(*whole == 1 ? singular_ : plural_)) return std::nullopt;

    std::int64_t cents = 0;
    if (accept("CON")) {
      // CERO is not in the word table, so "CON CERO CENTAVOS" is refused; zero cents must be left
      // out.
      const std::optional<int> c = below_hundred();
      if (!c) return std::nullopt;
      if (!accept(*c == 1 ? "CENTAVO" : "CENTAVOS")) return std::nullopt;
      cents = *c;
    }
    if (!accept("M/CTE")) return std::nullopt;
    if (pos_ != w_.size()) return std::nullopt;
    // The largest readable whole is 999,999,999,999, so the result stays at or below
    // 99,999,999,999,999 and fits in 64 bits.
    return *whole * 100 + cents;
  }

 private:
  // The whole units: "CERO", or a count below a million, or millions with an optional rest.
  // whole_millions tells that millions stand with nothing after them ("UN MILLÓN DE PESOS").
  std::optional<std::int64_t> whole_part(bool& whole_millions) {
    if (accept("CERO")) return 0;
    const std::optional<std::int64_t> lead = below_million();
    if (!lead) return std::nullopt;
    if (accept("MILL\xD3N")) {
      if (*lead != 1) return std::nullopt;  // "DOS MILLÓN", "MIL MILLÓN"
    } else if (accept("MILLONES")) {
      if (*lead < 2) return std::nullopt;  // "UN MILLONES"
    } else {
      return lead;
    }
    // MIL counts as a start here because the rest may open with it: "DOS MILLONES MIL PESOS" is
    // 2,001,000. Otherwise that MIL would pass for the end of the number and DE would be demanded.
    if (!starts_number(/*with_mil=*/true)) {
      whole_millions = true;
      return *lead * 1'000'000;
    }
    const std::optional<std::int64_t> rest = below_million();
    if (!rest) return std::nullopt;
    return *lead * 1'000'000 + *rest;
  }
  bool accept(std::string_view word) {
    if (pos_ < w_.size() && w_[pos_] == word) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Checks the full list before moving, so a mismatch leaves the cursor in place. The subtraction
  // cannot wrap because pos_ never passes the end of w_.
  bool accept_all(const std::vector<std::string_view>& words) {
    if (w_.size() - pos_ < words.size()) return false;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (w_[pos_ + i] != words[i]) return false;
    }
    pos_ += words.size();
    return true;
  }

  // with_mil is false once a MIL has been read, so a second one is not taken as the start of the
  // units and "MIL MIL PESOS" fails at the currency.
  bool starts_number(bool with_mil) const {
    if (pos_ >= w_.size()) return false;
    return number_word(w_[pos_]) != nullptr || (with_mil && w_[pos_] == "MIL");
  }

  // 1..99: a unit, a one-word number, or tens with an optional "Y" and a unit.
  std::optional<int> below_hundred() {
    const NumberWord* n = pos_ < w_.size() ? number_word(w_[pos_]) : nullptr;
    if (!n) return std::nullopt;
    switch (n->kind) {
      case Kind::kUnit:
      case Kind::kOneWord:
        ++pos_;
        return n->value;
      case Kind::kTens:
        ++pos_;
        // Once Y is consumed a unit from 1 to 9 is compulsory. "CUARENTA Y DOS" gives 40 + 2; in
        // "CUARENTA DOS" the method returns 40 and DOS is left for the caller to trip over.
        if (accept("Y")) {
          const NumberWord* u = pos_ < w_.size() ? number_word(w_[pos_]) : nullptr;
          if (!u || u->kind != Kind::kUnit) return std::nullopt;  // "TREINTA Y DIEZ"
          ++pos_;
          return n->value + u->value;
        }
        return n->value;
      // CIEN and the hundreds land here, which refuses "CON CIEN CENTAVOS".
      default:
        return std::nullopt;
    }
  }

  // 1..999.
  std::optional<int> below_thousand() {
    const NumberWord* n = pos_ < w_.size() ? number_word(w_[pos_]) : nullptr;
    if (!n) return std::nullopt;
    if (n->kind == Kind::kCien) {
      ++pos_;
      return 100;  // whatever follows must not be a further number; the caller sees it
    }
    if (n->kind == Kind::kHundreds) {
      ++pos_;
      // CIEN has already returned above, so a value of 100 can only be CIENTO at this point.
      const bool needs_rest = n->value == 100;  // "CIENTO" never stands alone
      const NumberWord* r = pos_ < w_.size() ? number_word(w_[pos_]) : nullptr;
      // Another hundreds word is not taken as a rest: "DOSCIENTOS CIEN" returns 200 and leaves
      // CIEN unread, while "CIENTO CIEN" fails for want of a rest.
      if (r && (r->kind == Kind::kUnit || r->kind == Kind::kOneWord || r->kind == Kind::kTens)) {
        const std::optional<int> rest = below_hundred();
        if (!rest) return std::nullopt;
        return n->value + *rest;
      }
      if (needs_rest) return std::nullopt;
      return n->value;
    }
    return below_hundred();
  }

  // 1..999,999: [count] MIL [units] or units alone. 1000 is "MIL", never "UN MIL".
  std::optional<std::int64_t> below_million() {
    if (accept("MIL")) {
      std::int64_t v = 1000;
      if (starts_number(false)) {
        const std::optional<int> units = below_thousand();
        if (!units) return std::nullopt;
        v += *units;
      }
      return v;
    }
    const std::optional<int> lead = below_thousand();
    if (!lead) return std::nullopt;
    if (!accept("MIL")) return *lead;
    if (*lead == 1) return std::nullopt;  // "UN MIL"
    // Only a lead of exactly 1 is refused, so "DOSCIENTOS UN MIL TRES" reads as 201 * 1000 + 3 =
    // 201,003.
    std::int64_t v = std::int64_t{*lead} * 1000;
    if (starts_number(false)) {
      const std::optional<int> units = below_thousand();
      if (!units) return std::nullopt;
      v += *units;
    }
    return v;
  }

  std::vector<std::string_view> w_;
  std::vector<std::string_view> singular_;
  std::vector<std::string_view> plural_;
  // Index of the next unread word, from 0 to w_.size(); equal to the size when everything is
  // consumed.
  std::size_t pos_ = 0;
};

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<Cents> amount_from_words(std::string_view words, std::string_view currency) {
  std::string singular = "PESO";
  std::string plural = "PESOS";
  // Exactly one comma is required, and a name that is blank after trimming is refused. An empty
  // name would otherwise match without consuming a word.
  if (!currency.empty()) {
    const std::size_t comma = currency.find(',');
    if (comma == std::string_view::npos ||
        currency.find(',', comma + 1) != std::string_view::npos) {
      return std::nullopt;
    }
    singular = upper(trim_blanks(currency.substr(0, comma)));
    plural = upper(trim_blanks(currency.substr(comma + 1)));
    if (singular.empty() || plural.empty()) return std::nullopt;
  }
  bool ok_singular = false;
  bool ok_plural = false;
  bool ok_words = false;
  // The currency words are views into singular and plural, so both strings must stay alive and
  // unchanged until read() returns. Splitting also rejects a doubled blank inside a name.
  std::vector<std::string_view> singular_words = split_words(singular, ok_singular);
  std::vector<std::string_view> plural_words = split_words(plural, ok_plural);
  std::vector<std::string_view> text_words = split_words(clip(words), ok_words);
  if (!ok_singular || !ok_plural || !ok_words) return std::nullopt;
  const std::optional<std::int64_t> cents =
      Reader(std::move(text_words), std::move(singular_words), std::move(plural_words)).read();
  if (!cents) return std::nullopt;
  return Cents::from_count(*cents);
}

}  // namespace kpl52::services
