// The row-by-row check of what the runs left in the ledger of the company of company_script.h.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "company_script.h"
#include "e2e.h"

namespace kpl52::concurrency {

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
Ledger read_ledger(e2e::Db& db, const FixtureSpec& company);

}  // namespace kpl52::concurrency
