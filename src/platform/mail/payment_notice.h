// The text of a payment notice: a short plain-text letter in Spanish (UTF-8) telling the
// supplier which voucher paid it and for how much.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/money.h"

namespace kpl52::mail {

// What the letter says, as the run printed it on the voucher attached (UTF-8).
struct NoticeFacts {
  std::string voucher;          // the voucher number; empty: the letter names none
  std::optional<Cents> amount;  // the amount on the attached cheque
  std::string supplier;         // the supplier's name
  std::string cheque;           // the cheque number; empty: the letter names no cheque
  std::string bank;             // the bank it is drawn on
  std::string date;             // the date written on it, DD/MM/YYYY
  std::vector<std::pair<std::string, Cents>> invoices;  // number and value of each it pays
  std::string signature;                                // who signs; empty: "Tesorería"
};

// Cents in pesos as the notice shows them, written as the voucher writes its figure:
// "$ 1,234,567.89".
std::string peso_text(Cents cents);

// The letter, with LF line ends.
std::string payment_notice_body(const NoticeFacts& facts);

}  // namespace kpl52::mail
