// MONTOESC: an amount of money in Spanish words, as a cheque writes it.
//
//   amount_in_words(2500000.5)
//     == "DOS MILLONES QUINIENTOS MIL PESOS CON CINCUENTA CENTAVOS M/CTE"
//
// The words follow the Real Academia's norms for cardinal numbers:
//   - "UNO" shortens to "UN" and "VEINTIUNO" to "VEINTIÚN" before a noun; in an amount every
//     number stands before MIL, MILLÓN/MILLONES, the currency or CENTAVOS, so the long forms
//     never appear ("TREINTA Y UN MIL", "VEINTIÚN PESOS", "CON UN CENTAVO");
//   - 16 to 29 are one word (DIECISÉIS, VEINTIDÓS, VEINTITRÉS, VEINTISÉIS carry accents);
//     from 31 on, tens and units are joined by "Y" ("TREINTA Y DOS");
//   - 100 alone is "CIEN", 101 to 199 "CIENTO ..."; QUINIENTOS, SETECIENTOS, NOVECIENTOS;
//   - 1000 is "MIL" (never "UN MIL"), 1001 "MIL UN";
//   - "UN MILLÓN", "DOS MILLONES", "MIL MILLONES" (10^9); after whole millions (nothing in the
//     thousands and units) the currency takes "DE": "UN MILLÓN DE PESOS", but
//     "UN MILLÓN UN PESOS";
//   - the currency is singular only for exactly one unit ("UN PESO"); zero is "CERO PESOS";
//   - cents follow as "CON <n> CENTAVO(S)", left out when there are none;
//   - the text ends with "M/CTE" (moneda corriente).
// The result is upper case, words separated by single blanks, Windows-1252 bytes
// (Á 0xC1, É 0xC9, Í 0xCD, Ó 0xD3, Ú 0xDA, Ñ 0xD1).
#pragma once

#include <string>
#include <string_view>

#include "host/money.h"

namespace kpl52::services {

// Largest amount that can be worded, in cents: 999,999,999,999.99 (the money's own limit).
inline constexpr Cents kMaxWordedCents = kMaxCents;

// The amount in words, rounded to the cent first by the money rule (money_cents, host/money.h).
//
// currency: empty for pesos, else "SINGULAR,PLURAL" in Windows-1252, e.g. "DÓLAR,DÓLARES"
// (bytes "D\xD3LAR,D\xD3LARES"). Each name may hold several words separated by single blanks;
// blanks around the names are dropped and letters are put in upper case. The name is taken as
// masculine ("UN DÓLAR", "VEINTIÚN DÓLARES"). Cents are always "CENTAVO(S)".
//
// Returns an empty string when the amount cannot be worded: negative, NaN, infinite, above
// 999,999,999,999.99 after rounding, or a currency text that is not two non-empty names
// separated by one comma (or whose names hold two blanks in a row). Callers treat the empty
// string as "cannot word it".
std::string amount_in_words(double amount, std::string_view currency = {});

}  // namespace kpl52::services
