// The approvals of payment orders: who looked at an order before it was paid, and what they saw.
//
// APR holds one row per approval: the order (TIPO_ORDEN "N" a payment order, "G" a global order;
// ORDEN its number) of a company (COMPANIA), what the approver saw of it (the payee as the cheque
// prints it, BENEFICIARIO; the amount in whole cents, VALOR_CENTAVOS; the bank account the cheque
// is drawn on, BANCO/SUCURSAL/CTA_BCO; the invoices it pays and what it pays on each, FACTURAS),
// the approver and the time (USUARIO, FECHA), a note (NOTA) and its state (ESTADO "approved" or
// "revoked"; a withdrawal adds USUARIO_RETIRO, FECHA_RETIRO and MOTIVO_RETIRO).
//
// APRU holds one row per approval a posting relied on (APR_ID, once: an approval pays once): the
// order, which of its cheques it was (PAGO: 1 for the order's first cheque in the register, 2
// for the one after a void, ...), the user who ran the posting and the time. The posting writes
// it in the order's own transaction, so an approval is used exactly when its cheque is in the
// books; a void leaves it used, and the order needs approving again.
//
// On PostgreSQL the server writes who and when (a trigger), whatever the client sends, and only
// the approver's role (kpl52_approver) may add or withdraw approvals. Text is UTF-8. Failures
// throw DbError.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/money.h"
#include "platform/db/connection.h"

namespace kpl52::db {

inline constexpr std::string_view kApprovalGiven = "approved";
inline constexpr std::string_view kApprovalRevoked = "revoked";
inline constexpr std::string_view kApproverRole = "kpl52_approver";

// What an approval is given for, and what a posting compares it with.
struct OrderFacts {
  std::string payee;
  Cents cents;
  std::string bank, branch, account;
  // Each detail row "ORDER/INVOICE=CENTS", in the run's order of the rows, joined by ";".
  std::string invoices;
};

struct Approval {
  std::int64_t id = 0;
  std::string company;
  bool global = false;
  std::string order;
  OrderFacts facts;
  std::string user, at, note, state;
  std::string revoked_by, revoked_at, revoke_reason;
  // Set once a posting relied on it: the order's cheque it paid (1, 2, ...), by whom and when.
  int used_by_payment = 0;
  std::string used_user, used_at;
  bool in_force() const { return state == kApprovalGiven && used_by_payment == 0; }
};

// Creates APR and APRU where missing (inside the caller's transaction); on PostgreSQL also the
// trigger that writes who and when. Running it again changes nothing.
void create_approval_schema(Connection& connection);

// Every approval of the order, oldest first.
std::vector<Approval> approvals_of(Connection& connection, const std::string& company, bool global,
                                   const std::string& order);
// Every approval of the company, oldest first.
std::vector<Approval> all_approvals(Connection& connection, const std::string& company);

// Adds an approval by `user` (on PostgreSQL the server's session user stands, whatever is given);
// its ID.
std::int64_t add_approval(Connection& connection, const std::string& company, bool global,
                          const std::string& order, const OrderFacts& facts,
                          const std::string& user, const std::string& note);

// Withdraws the order's approvals in force; how many.
int revoke_approvals(Connection& connection, const std::string& company, bool global,
                     const std::string& order, const std::string& user, const std::string& reason);

// The payments the register holds for the order, voided ones included: its postings, each
// with its first cheque and those that replaced it, spoiled one after the other.
int payments_made(Connection& connection, bool global, const std::string& order);

// Marks the approvals used by the order's `payment`-th payment, by `user`.
void mark_used(Connection& connection, const std::vector<std::int64_t>& ids, bool global,
               const std::string& order, int payment, const std::string& user);

// The approvals in force per order of the company, by different approvers: (global, order) to
// the approvers, for listing many orders at once.
std::map<std::pair<bool, std::string>, std::vector<std::string>> approvers_in_force(
    Connection& connection, const std::string& company);

// The approvals each cheque of the register was paid under, by the cheque's register ID.
std::map<std::int64_t, std::vector<Approval>> approvals_by_cheque(Connection& connection);

// The approvals used by the order's `payment`-th payment.
std::vector<Approval> approvals_of_payment(Connection& connection, bool global,
                                           const std::string& order, int payment);

}  // namespace kpl52::db
