// A payables company of many payment orders, written as one SQL script that both databases
// take, and the row-by-row check of what the runs left in the ledger.
//
// The company: one bank (001, branch 0001) with two accounts (100-1 numbers its cheques from
// 5001, 100-2 from 7001), one cheque payment form CH, the numbering table EGRESOS (prefix CE,
// from 1), twenty suppliers, the chart of accounts, and the right to run KPL52 for one user.
// Payment order n (from `first`) pays `rows` invoices on account 100-1 or 100-2 by turns.
// Every `faulty_every`-th order names the payment form "X" + its number, which does not exist:
// the detail check refuses it with "ERROR FORMA DE PAGO Xn NO ENCONTRADA". Each global order pays
// two payment orders of its own (numbered after the plain ones) on account 100-1.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e.h"

namespace kpl52::concurrency {

struct FixtureSpec {
  int orders = 100;
  int first = 10001;
  int rows = 2;
  int faulty_every = 0;
  int globals = 0;
  std::string user;  // who may run KPL52
  std::string company = "01";
};

// The payment order numbers, in order: the plain ones, then the members of the global orders.
std::vector<std::string> plain_orders(const FixtureSpec& spec);
std::vector<std::string> global_orders(const FixtureSpec& spec);  // their numbers
// The members of each global order.
std::map<std::string, std::vector<std::string>> global_members(const FixtureSpec& spec);
bool is_faulty(const FixtureSpec& spec, const std::string& order);
// The text the detail check logs for a faulty order.
std::string faulty_reason(const std::string& order);

// The whole company as one transaction.
std::string fixture_sql(const FixtureSpec& spec);

// What the ledger holds after the runs.
struct Ledger {
  // Posted orders and global orders: voucher and cheque.
  std::map<std::string, std::string> voucher;
  std::map<std::string, std::string> cheque;
  // Everything that is not as a posting leaves it, one text per fault.
  std::vector<std::string> problems;
};

// Reads the ledger and checks every order row by row: posted in full (one movement, its lines
// balanced and equal to the order amount, the voucher in N_CBTE, the cheque in every detail row)
// or untouched (no movement, no line, no numbers); no payment order paid twice (alone and in its
// global order); faulty orders never posted; voucher numbers CE1.. and cheque numbers of each
// account handed out once each, without gaps, and the counters just past them.
Ledger read_ledger(e2e::Db& db, const FixtureSpec& spec);

}  // namespace kpl52::concurrency
