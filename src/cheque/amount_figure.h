// The cheque's amount in figures: the "$" text of whole cents.
//
// The cents come from the one money rule (host/money.h), which the amount in words follows
// too, so the figure and the words of a cheque always name the same cents.
#pragma once

#include <string>

#include "host/money.h"

namespace kpl52::cheque {

// "$", the whole units with commas between groups of three digits, a point and two decimals:
// 1234567 cents give "$12,345.67", 45 cents "$0.45" (a zero before the point), 0 "$0.00".
std::string dollar_figure(Cents cents);

}  // namespace kpl52::cheque
