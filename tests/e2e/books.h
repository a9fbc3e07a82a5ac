// A small, sound company for end-to-end tests: a bank with a branch and an account, a cheque
// payment form, voucher numbering, the chart of accounts, and the right to run KPL52. Orders are
// added one by one, each paying one or more invoices of its supplier.
#pragma once

#include <string>
#include <vector>

#include "e2e.h"

namespace kpl52::e2e {

// SQL text literal (UTF-8).
std::string q(const std::string& s);

struct Supplier {
  std::string id;
  std::string name;
  std::string email;  // may be empty or hold several addresses
};

struct Invoice {
  std::string number;
  double total = 0;
  double paid_before = 0;  // ACUM_PAG
  double paid_now = 0;     // the order pays this much of it
};

struct Order {
  std::string number;
  std::string supplier;
  std::string date = "2026-12-15";
  std::vector<Invoice> invoices;
  std::string observations;
  std::string global;  // the global order it belongs to, if any
};

// Bank "001" branch "0001" account "123-456" (ledger 11100501, next cheque 5001), form "CH"
// (cheque), numbering "EGRESOS" ("CE", next 1001), accounts 11100501 and 22050501, the right
// for `user` on application CXP.
void open_books(Db& db, const std::string& user);
void add_supplier(Db& db, const Supplier& s);
// The order's amount is the sum of what it pays now.
void add_order(Db& db, const Order& o);
// A global order over the orders whose `global` names it.
void add_global_order(Db& db, const std::string& number, const std::string& supplier,
                      double amount);
// Two suppliers, `first` as supplier 800100 and 900200 "Ferretería Oriente"; orders 1 (800100,
// 1000) and 2 (900200, 250.50), and global order 9 of 900200 (500.25) over orders 3 (300) and 4
// (200.25).
void add_two_suppliers(Db& db, const Supplier& first);

}  // namespace kpl52::e2e
