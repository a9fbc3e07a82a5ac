// Approval before payment: with the office's rule on, an order is posted only when someone
// other than the user who runs the cheques approved it as it now stands.
//
// The rule (`[approval]` of the configuration): `required` turns it on; above `second_above`
// (in cents; none when unset) two approvals by two different users are needed. An approval by
// the user who runs the cheques never counts for that run. An approval counts once: the posting
// that relies on it uses it up, and a void leaves it used.
//
// What an approval is compared with (db::OrderFacts): the payee as the cheque prints it, the
// amount, the bank account the cheque is drawn on and the invoices paid with what is paid on
// each. Any difference refuses the order, naming the first field that differs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/data.h"
#include "host/money.h"
#include "platform/db/approval_book.h"
#include "platform/db/connection.h"

namespace kpl52::services {

struct ApprovalRule {
  bool required = false;
  std::optional<Cents> second_above;
};

// The posting's result for an order refused by the rule.
inline constexpr Byte kNotApproved = 6;

// The order as the books hold it now (UTF-8), read by SQL; nothing, with `problem` saying why
// (Windows-1252, as the error log takes it), when the order or its detail rows are missing or
// its amounts are not money.
std::optional<db::OrderFacts> read_order_facts(db::Connection& connection, bool global,
                                               const std::string& order, std::string& problem);

// What the rule says of the order: empty when it may be posted, with `use` the approvals it
// relies on; else the reason after "ORDEN n" (Windows-1252): " SIN APROBACION",
// " SIN SEGUNDA APROBACION", " MODIFICADA DESPUES DE APROBADA: BENEFICIARIO" (VALOR, CUENTA
// BANCARIA, FACTURAS).
std::string approval_refusal(const ApprovalRule& rule, const std::vector<db::Approval>& approvals,
                             const db::OrderFacts& now, const std::string& runner,
                             std::vector<std::int64_t>& use);

// The order the posting is about to post, as the run will print it.
struct ApprovalCheck {
  std::string company;  // UTF-8, as every text below
  std::string runner;   // the signed-in user
  bool global = false;
  std::string order;
  db::OrderFacts printed;  // its invoices left empty: the run prints none of them
};

// Inside the order's transaction, before the posting: locks the order's row (as the posting
// does first), reads the order afresh and applies the rule to it and to what the run will print.
// 0 when it may be posted (its approvals then used); otherwise kNotApproved or
// kDatabaseError with one error-log row through `data`. An order posted already is left to the
// posting, which refuses it in its own words.
Byte check_approval(db::Connection& connection, DataLibrary& data, const ApprovalRule& rule,
                    const ApprovalCheck& check);

}  // namespace kpl52::services
