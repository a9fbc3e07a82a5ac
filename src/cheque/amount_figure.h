// An amount of money in figures: its rounding to cents, the cheque's "$" figure and the amount
// as a log text.
//
// Money is held in reals; a real becomes text through its decimal value: the shortest decimal
// text that reads back as the same real (what was typed or stored), so that 1.005 is read as
// 1.005 and not as the 1.00499999... that the binary value holds. The amount in words rounds
// the same way, so the figure and the words of a cheque always name the same cents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kpl52::cheque {

// The amount rounded to whole cents, half away from zero on its decimal value: 1.005 gives
// 101, 2.675 gives 268, 0.004 gives 0. Nothing for a negative amount, NaN, an infinity, or an
// amount of 10^13 or more. Negative zero is zero.
std::optional<std::int64_t> rounded_cents(double amount);

// "$", the whole units with commas between groups of three digits, a point and two decimals:
// 1234567 cents give "$12,345.67", 45 cents "$0.45" (a zero before the point), 0 "$0.00".
std::string dollar_figure(std::int64_t cents);

// The amount as it is held, for a log text: the shortest decimal text of the real, with a
// minus sign when negative, commas between groups of three digits and at least two decimals,
// never rounded: "12,345.67", "-0.004", "1,000,000,000,000.00", "0.125". Empty for NaN; an
// infinity gives "INFINITO" or "-INFINITO".
std::string amount_log_text(double amount);

}  // namespace kpl52::cheque
