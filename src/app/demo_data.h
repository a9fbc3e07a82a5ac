// A demo company for trying the run: a Colombian payables office paying its suppliers in pesos.
//
// It holds suppliers, banks and branches, payment forms, voucher numbering, the company's bank
// accounts, the chart of accounts, invoices, twenty-three payment orders (1001 to 1023) with
// their detail rows and three global orders (2001 to 2003) over the orders 1018 to 1023, which
// are paid only through them. Order 1008 is posted already (its movement and lines are stored)
// and reprints without posting. Some orders are faulty on purpose, each in one way:
//   1006 its bank account's ledger account is not in the chart of accounts (line without name)
//   1008 (posted) its bank line's account is not in the chart of accounts
//   1010 its bank account is not among the company's accounts (the posting fails)
//   1011 its numbering table does not exist (the posting fails)
//   1012 one of its invoices does not exist
//   1013 its supplier does not exist
//   1014 its payment form does not exist
//   1015 its payment form is a transfer, not a cheque
//   1016 its bank does not exist
//   1017 its bank branch does not exist
// The run parameters are left out (the run creates them with their defaults); the user gets the
// right to run the process.
#pragma once

#include <string>
#include <vector>

#include "platform/db/connection.h"

namespace kpl52::app {

// Writes the demo company into a database with the schema in place and no payment orders yet
// (DbError otherwise), in one transaction. `user`, `application` and `company` are UTF-8.
// Returns the selection for the run, one entry a line: the orders 1001 to 1017, the global
// orders as "G:2001" to "G:2003", and "9999", an order that does not exist.
std::vector<std::string> write_demo(db::Connection& connection, const std::string& user,
                                    const std::string& application, const std::string& company);

}  // namespace kpl52::app
