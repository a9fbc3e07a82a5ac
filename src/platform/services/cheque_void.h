// The void of a cheque: the cheque is withdrawn, its posting reversed, its order payable again.
//
//   VoidOutcome out = void_cheque(conn, request);
//
// In one transaction:
//   - the cheque (given by its bank account and number, or as the issued cheque of a payment
//     order or of a global order) becomes "void" in the register with the reason, the user and
//     the time;
//   - its movement leaves the order's number: the MCP row and the MCH lines under MCPCNS = the
//     order's number move to MCPCNS "ANU:" + their voucher number, unchanged otherwise. The
//     posting's "already posted" test (an MCP row under the order's number) then no longer finds
//     it, and a later reprint reads only the lines of a later posting;
//   - a reversing movement is written under MCPCNS "REV:" + its own voucher number, taken from
//     the numbering table (CBTN) of the order's detail rows: an MCP row of the same company and
//     amount, DOCUMENTO the voided voucher, FECHA today; and one MCH line for every line of the
//     voided movement, the same in every column but TIPO (debit for credit), COMPROBANTE (the
//     new voucher), REFERENCIA1 and DOCUMENTOEQ (the voided voucher), DETALLE, USUARIO,
//     FECHA_MDF, PROGRAMA "KPL52" and the accounting date (today), so that the two movements add
//     up to zero on every account;
//   - the order is payable again: its voucher number (N_CBTE of CIG, or of CIGT and of every
//     member CIG) and the cheque number of its detail rows are cleared, so that the next run with
//     posting posts it afresh with new numbers;
//   - one error-log row (RRU) tells of the void.
// Before anything is read the order's rows are locked as the posting locks them (the order, or
// the global order and then its members in ascending order), so a void and a posting of the
// same order never overlap: whichever comes second sees what the first did. On SQLite the
// transaction holds the database's only write lock.
//
// Nothing is changed when the cheque is not in the register, is void already, belongs to a
// global order while a member was named, or its movement is not in the books.
#pragma once

#include <chrono>
#include <string>

#include "platform/db/cheque_register.h"
#include "platform/db/connection.h"

namespace kpl52::services {

struct VoidRequest {
  enum class By { kCheque, kOrder, kGlobal };
  By by = By::kCheque;
  db::ChequeRef cheque;  // By::kCheque
  std::string order;     // By::kOrder, By::kGlobal
  std::string reason;
  std::string user;  // the signed-in user
  std::chrono::milliseconds wait{5000};
};

struct VoidOutcome {
  enum class Status { kVoided, kRefused };
  Status status = Status::kRefused;
  std::string message;  // for a refusal, what is wrong (one line)
  db::RegisteredCheque cheque;
  std::string reversal_voucher;
};

// Throws db::DbError when the database fails (Busy when a lock was not had in time); the
// transaction is then rolled back.
VoidOutcome void_cheque(db::Connection& connection, const VoidRequest& request);

}  // namespace kpl52::services
