// The books of the order benchmark: a payables company with N payment orders, each paying
// several invoices, and a few faulty ones of every kind the run meets.
//
//   every order      three detail rows (invoices of 100, 200 and 300, paid off or partly),
//                    a supplier with its bank, observations on two lines; posted, each gives
//                    three debit lines and one credit line
//   every 50th       a detail row whose payment form is not a cheque        (detail fault)
//   every 97th       a supplier that does not exist                         (order fault)
//   every 89th       detail rows that do not add up to the order amount     (posting refused)
//   every 25th entry a global order over the two payment orders that follow it, which are not
//                    selected on their own
//
// Order numbers are "O" and seven digits; global orders "G" and seven digits.
#pragma once

#include <string>

#include "platform/db/connection.h"

namespace kpl52::support {

struct OrderBooks {
  long orders = 0;           // selection entries
  long expected_faults = 0;  // entries that must fail
};

// Creates the database file (schema and rows) and the selection file, one entry a line.
OrderBooks generate_order_books(const std::string& db_path, const std::string& selection_path,
                                long orders);
// The same books in the database of `conn` (SQLite or PostgreSQL, empty), for `user` (the user
// the run signs in as: USP grants the run to him); the tables are analyzed afterwards.
OrderBooks generate_order_books(db::Connection& conn, const std::string& user,
                                const std::string& selection_path, long orders);

}  // namespace kpl52::support
