// A payables company of many payment orders, written as one SQL script that both databases
// take (for the tests and the benchmarks).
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
#include <string>
#include <vector>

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

struct BankAccount {
  const char* number;
  const char* ledger;
  long first_cheque;
};
inline constexpr BankAccount kAccounts[] = {{"100-1", "11100501", 5001},
                                            {"100-2", "11100502", 7001}};
inline constexpr const char* kVoucherPrefix = "CE";

// The payment order numbers, in order: the plain ones (not the members of global orders).
std::vector<std::string> plain_orders(const FixtureSpec& company);
std::vector<std::string> global_orders(const FixtureSpec& company);  // their numbers
// The members of each global order.
std::map<std::string, std::vector<std::string>> global_members(const FixtureSpec& company);
bool is_faulty(const FixtureSpec& company, const std::string& order);
// The text the detail check logs for a faulty order.
std::string faulty_reason(const std::string& order);

// The whole company as one transaction.
std::string fixture_sql(const FixtureSpec& company);

long long cents(double amount);

}  // namespace kpl52::concurrency
