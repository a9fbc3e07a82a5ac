// Reads an amount written in Spanish words back into cents.
//
//   amount_from_words("UN MILL\xD3N DE PESOS CON UN CENTAVO M/CTE") == 100000001
//
// The reader accepts exactly the wording that amount_in_words writes (see amount_words.h) and
// nothing else, so that a fault in the writer shows as text that does not read back: every
// shortened form ("UN", "VEINTIÚN", "CIEN", "MIL" for 1000, "UN MILLÓN", "DE" after whole
// millions, singular only for one unit, "CENTAVO" only for one cent) is required where it
// belongs and refused where it does not. It is written on its own, with its own word list; it
// never calls the writer.
//
// The text is upper-case Windows-1252, words separated by single blanks, ending in "M/CTE".
// Trailing blanks are ignored (they carry no meaning); a leading blank, two blanks in a row,
// lower case, unknown words, and the "***" wrapping a cheque puts around the words are refused:
// callers strip the wrapping first.
#pragma once

#include <optional>
#include <string_view>

#include "host/money.h"

namespace kpl52::services {

// The amount in whole cents (0 to 99,999,999,999,999), or nullopt when the text is not a
// well-formed amount in words.
//
// currency: as for amount_in_words: empty for pesos, else "SINGULAR,PLURAL" (Windows-1252,
// blanks around the names dropped, letters put in upper case). A malformed currency text reads
// nothing (nullopt).
std::optional<Cents> amount_from_words(std::string_view words, std::string_view currency = {});

}  // namespace kpl52::services
