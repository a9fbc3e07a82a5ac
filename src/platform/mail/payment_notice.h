// The text of a payment notice: a short plain-text letter in Spanish (UTF-8) telling the
// supplier which voucher paid it and for how much.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kpl52::mail {

struct NoticeFacts {
  std::string voucher;           // the voucher number; empty: taken from the subject
  std::optional<double> amount;  // the amount paid, when the host knows it
  std::string supplier;          // the supplier's name, when the host knows it
};

// An amount in pesos as the notice shows it, rounded to the cent: "$ 1.234.567,89".
std::string peso_text(double amount);

// The voucher number at the end of a subject "... No. <voucher>"; empty for a subject ending in
// "No." (no voucher number); else the whole subject without its trailing blanks.
std::string voucher_from_subject(std::string_view subject);

// The letter, with LF line ends.
std::string payment_notice_body(const NoticeFacts& facts);

}  // namespace kpl52::mail
