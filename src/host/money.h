// Money. Amounts are held in reals, as the records keep them; every use of an amount (booking,
// comparing, printing, mailing) first turns it into whole cents here, once, by one rule:
//
//   the amount's shortest decimal text (the digits that read back as the same real: what was
//   typed or stored), rounded half away from zero to two decimals.
//
// So 1.005 is 101 cents and 2.675 is 268, where the binary value (1.00499999...,
// 2.67499999...) times 100 would round to 100 and 267. The cheque's figure, its words, the
// posting, the accounting lines and the payment notice therefore always name the same cents.
//
//   const std::optional<Cents> c = money_cents(order.VR_NETO);
//   if (!c) { /* refuse the order: the amount is not money the books can carry */ }
//   line.VALOR = money_real(*c);  // what is written back: whole cents
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kpl52 {

using Cents = std::int64_t;

// The most a cheque writes, in figures and in words: 999,999,999,999.99.
inline constexpr Cents kMaxCents = 99'999'999'999'999;

// The amount in whole cents, when it is money the books can carry: a finite number, not below
// zero (however little; negative zero is zero), at most kMaxCents once rounded. Nothing for NaN,
// an infinity, a negative amount or a larger one.
std::optional<Cents> money_cents(double amount);

// The real that books `cents`: the one closest to cents / 100, whose shortest decimal text is
// the cents' own digits, so that money_cents(money_real(c)) == c for every c in range.
double money_real(Cents cents);

// Digits with a comma between groups of three, counted from the right: "1234567" is
// "1,234,567".
std::string digit_groups(std::string_view digits);

// "1234.56": the cents as a plain decimal text with a point and two decimals, "-" when negative.
std::string cents_text(Cents cents);

// The amount as it is held, for a log text: the shortest decimal text of the real, with a minus
// sign when negative, commas between groups of three digits and at least two decimals, never
// rounded: "12,345.67", "-0.004", "1,000,000,000,000.00", "0.125". Empty for NaN; an infinity
// gives "INFINITO" or "-INFINITO".
std::string amount_log_text(double amount);

// The error-log words for an amount the books cannot carry, naming the column it was read
// from: "VALOR " + amount_log_text + " NO VALIDO EN " + column ("CIG.VR_NETO"); for NaN
// "VALOR NO NUMERICO EN " + column.
std::string invalid_amount_text(double amount, std::string_view column);

}  // namespace kpl52
