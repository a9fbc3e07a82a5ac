// The spoil of a cheque form: a cheque whose paper was lost (a jam, a torn or misprinted form)
// is moved to the next form, or a blank form lost before printing is withdrawn.
//
//   SpoilOutcome out = spoil_cheques(conn, request);
//
// A spoiled cheque (By::kCheque, or each issued cheque of a range after a jam, By::kRange), in
// one transaction:
//   - becomes "spoiled" in the register with the reason, the user and the time: its number stays
//     on record and is never handed out again;
//   - its payment keeps its voucher and its posting, and takes the account's next number, under
//     the chequebooks' rule (db/chequebook.h): the cheque number of the order's detail rows
//     (CIGD.N_CHEQUE), of its movement (MCP.N_CHEQUE) and of the movement's lines (MCH.N_CHEQUE)
//     changes to it, and so does the bank line's text ("EGRESO voucher CHEQUE number");
//   - the register gets the new cheque, issued, naming the spoiled one as the cheque it
//     replaces. A run without posting over the order then prints it, as its original printing;
//   - one error-log row (RRU) tells of it.
// A blank form (By::kForm) is recorded spoiled (CHQF); when it is the next form the counter
// hands out, the counter moves past it.
//
// Before anything is read the order's rows are locked as the posting and a void lock them, then
// the account's counter row as the posting holds it, so a spoil racing a run or a void leaves
// one outcome or the other. Like a void, a spoil holds the printing lock of each order alone
// (db/print_lock.h): a run printing the cheque records its printing before the spoil begins, or
// reads the cheque once it is spoiled and prints its replacement. Nothing changes when any
// cheque named cannot be spoiled.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/cheque_register.h"
#include "platform/db/chequebook.h"
#include "platform/db/connection.h"

namespace kpl52::services {

struct SpoilRequest {
  enum class By { kCheque, kRange, kForm };
  By by = By::kCheque;
  db::BankAccount account;
  std::int64_t first = 0, last = 0;  // the number, or the range (both included)
  std::string reason;
  std::string user;  // the signed-in user
  std::chrono::milliseconds wait{5000};
};

struct SpoiledCheque {
  db::RegisteredCheque spoiled;
  std::string replacement;  // the new cheque's number
};

struct SpoilOutcome {
  enum class Status { kSpoiled, kRefused };
  Status status = Status::kRefused;
  std::string message;  // for a refusal, what is wrong (one line)
  std::vector<SpoiledCheque> cheques;
};

// Throws db::DbError when the database fails (Busy when a lock was not had in time); the
// transaction is then rolled back.
SpoilOutcome spoil_cheques(db::Connection& connection, const SpoilRequest& request);

}  // namespace kpl52::services
