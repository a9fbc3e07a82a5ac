// kpl52 positive-pay: the cheques of one bank account for the bank's positive-pay check, as CSV.
//
// UTF-8, lines ended by CR LF, a header line and one line per cheque in the order the cheques
// were handed out:
//   account,cheque,date,amount,payee,state
//   account  the bank account (CTA_BCO) the cheque is drawn on
//   cheque   its number
//   date     the date written on the cheque, YYYY-MM-DD
//   amount   the amount, two decimals and a dot, no thousands separator (1500000.00)
//   payee    the payee as the cheque prints it
//   state    issued | void (a voided or spoiled cheque: the bank is to refuse it)
// then one line per blank form spoiled on the account, by number: its day, amount 0.00, no
// payee, state void.
// A field holding a comma, a double quote, a CR or a LF is quoted, its quotes doubled (RFC 4180).
// The file is written whole or not at all; with no cheque it holds the header alone.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "app/command_context.h"
#include "platform/db/cheque_register.h"
#include "platform/db/chequebook.h"
#include "platform/db/connection.h"

namespace kpl52::app {

struct PositivePayOptions {
  db::RegisterFilter filter;  // bank and account set
  std::string out;
};

std::string positive_pay_csv(const std::vector<db::RegisteredCheque>& cheques,
                             const std::vector<db::SpoiledForm>& forms);

int positive_pay_command(db::Connection& connection, const PositivePayOptions& options);

// Adds `positive-pay` and its options to `app`.
void add_positive_pay(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
