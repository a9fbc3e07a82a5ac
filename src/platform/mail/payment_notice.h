// The text of a payment notice: a short plain-text letter in Spanish (UTF-8) telling the
// supplier which voucher paid it and for how much.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/money.h"

namespace kpl52::mail {

// What the letter says, as the run printed it on the voucher attached (UTF-8).
struct NoticeFacts {
  std::string voucher;          // the voucher number; empty: the letter names none
  std::optional<Cents> amount;  // the amount on the attached cheque
  std::string supplier;         // the supplier's name
};

// Cents in pesos as the notice shows them: "$ 1.234.567,89".
std::string peso_text(Cents cents);

// The letter, with LF line ends.
std::string payment_notice_body(const NoticeFacts& facts);

}  // namespace kpl52::mail
