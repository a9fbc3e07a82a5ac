#include "platform/services/approval_check.h"

#include <set>

#include "host/money.h"
#include "host/work_areas.h"
#include "platform/db/row_text.h"
#include "platform/encoding/cp1252.h"
#include "platform/services/posting.h"

namespace kpl52::services {

namespace {

using encoding::cp1252_from_utf8;
using encoding::utf8_from_cp1252;

// The first field in which the two differ, as the refusal names it; empty when they agree.
// The invoices are compared only when both sides know them.
std::string differing_field(const db::OrderFacts& a, const db::OrderFacts& b, bool invoices) {
  if (a.payee != b.payee) return "BENEFICIARIO";
  if (a.cents != b.cents) return "VALOR";
  if (a.bank != b.bank || a.branch != b.branch || a.account != b.account) return "CUENTA BANCARIA";
  if (invoices && a.invoices != b.invoices) return "FACTURAS";
  return {};
}

}  // namespace

std::optional<db::OrderFacts> read_order_facts(db::Connection& c, bool global,
                                               const std::string& order, std::string& problem) {
  const db::Value key[] = {order};
  auto head = c.query(global ? "SELECT T.VR_NETO, '0', '', P.RAZONSOCIAL FROM CIGT T "
                               "LEFT JOIN PRO P ON P.IDTERCERO = T.IDTERCERO WHERE T.CNSCIGT = $1"
                             : "SELECT C.VR_NETO, C.OTRO_BENEF, C.BENEFICIARIO, P.RAZONSOCIAL "
                               "FROM CIG C LEFT JOIN PRO P ON P.IDTERCERO = C.IDTERCERO "
                               "WHERE C.CNSCIG = $1",
                      key);
  if (!head->next()) {
    problem = " NO ENCONTRADA";
    return std::nullopt;
  }
  db::OrderFacts facts;
  const double net = head->is_null(0) ? 0 : head->real(0);
  const std::optional<Cents> cents = money_cents(net);
  if (!cents) {
    problem =
        std::string(" ").append(invalid_amount_text(net, global ? "CIGT.VR_NETO" : "CIG.VR_NETO"));
    return std::nullopt;
  }
  facts.cents = *cents;
  facts.payee = utf8_from_cp1252(cheque_payee(!global, cp1252_from_utf8(db::clipped_text(*head, 1)),
                                              cp1252_from_utf8(db::clipped_text(*head, 2)),
                                              cp1252_from_utf8(db::clipped_text(*head, 3))));
  head.reset();

  // The detail rows in the run's order; the cheque is drawn on the first bank account they
  // name, field by field, as the detail check takes it.
  auto rows = c.query(global ? "SELECT CNSCIG, CNSFCT, VALOR, BANCO, SUCURSAL, CTA_BCO FROM CIGD "
                               "WHERE CNSCIGT = $1 ORDER BY CNSCIG, CNSFCT"
                             : "SELECT CNSCIG, CNSFCT, VALOR, BANCO, SUCURSAL, CTA_BCO FROM CIGD "
                               "WHERE CNSCIG = $1 ORDER BY CNSCIG, CNSFCT",
                      key);
  bool any = false;
  while (rows->next()) {
    any = true;
    const double value = rows->is_null(2) ? 0 : rows->real(2);
    const std::optional<Cents> paid = money_cents(value);
    if (!paid) {
      problem = " FACTURA " + cp1252_from_utf8(db::clipped_text(*rows, 1)) + " " +
                invalid_amount_text(value, "CIGD.VALOR");
      return std::nullopt;
    }
    if (!facts.invoices.empty()) facts.invoices += ';';
    facts.invoices += db::clipped_text(*rows, 0) + "/" + db::clipped_text(*rows, 1) + "=" +
                      std::to_string(paid->count());
    if (facts.bank.empty()) facts.bank = db::clipped_text(*rows, 3);
    if (facts.branch.empty()) facts.branch = db::clipped_text(*rows, 4);
    if (facts.account.empty()) facts.account = db::clipped_text(*rows, 5);
  }
  if (!any) {
    problem = " SIN DETALLE DE PAGO";
    return std::nullopt;
  }
  return facts;
}

std::string approval_refusal(const ApprovalRule& rule, const std::vector<db::Approval>& approvals,
                             const db::OrderFacts& now, const std::string& runner,
                             std::vector<std::int64_t>& use) {
  use.clear();
  std::vector<const db::Approval*> counted;
  for (const db::Approval& a : approvals)
    if (a.in_force() && a.user != runner) counted.push_back(&a);
  if (counted.empty()) return " SIN APROBACION";
  std::set<std::string> approvers;
  for (const db::Approval* a : counted) {
    if (!differing_field(a->facts, now, true).empty()) continue;
    approvers.insert(a->user);
    use.push_back(a->id);
  }
  if (use.empty())
    return " MODIFICADA DESPUES DE APROBADA: " + differing_field(counted.back()->facts, now, true);
  const std::size_t needed = rule.second_above && now.cents > *rule.second_above ? 2 : 1;
  if (approvers.size() < needed) {
    use.clear();
    return " SIN SEGUNDA APROBACION";
  }
  return {};
}

Byte check_approval(db::Connection& c, DataLibrary& data, const ApprovalRule& rule,
                    const ApprovalCheck& check) {
  const std::string subject =
      cp1252_from_utf8((check.global ? "ORDEN GLOBAL " : "ORDEN ") + check.order);
  auto refuse = [&](Byte code, const std::string& why) {
    data.log_error("ERROR CONTABILIZACION " + subject + why);
    return code;
  };
  try {
    const db::Value key[] = {check.order};
    // The order's row first, as the posting locks it: a change committed from now on waits for
    // this transaction, and one committed before it is read below.
    if (c.dialect() == db::Dialect::kPostgres)
      c.execute(check.global ? "UPDATE CIGT SET N_CBTE = N_CBTE WHERE CNSCIGT = $1"
                             : "UPDATE CIG SET N_CBTE = N_CBTE WHERE CNSCIG = $1",
                key);
    if (c.query("SELECT 1 FROM MCP WHERE MCPCNS = $1", key)->next()) return kPosted;
    std::string problem;
    const std::optional<db::OrderFacts> now =
        read_order_facts(c, check.global, check.order, problem);
    if (!now) return kPosted;  // the posting finds the same and says it in its own words
    // What the run read of the order before its row was locked must still stand.
    if (const std::string field = differing_field(check.printed, *now, false); !field.empty())
      return refuse(kNotApproved, " MODIFICADA DESPUES DE APROBADA: " + field);
    std::vector<std::int64_t> use;
    const std::string why =
        approval_refusal(rule, db::approvals_of(c, check.company, check.global, check.order), *now,
                         check.runner, use);
    if (!why.empty()) return refuse(kNotApproved, why);
    // The order's payments so far, voided ones included: the one about to be posted follows.
    const int payment = db::payments_made(c, check.global, check.order) + 1;
    db::mark_used(c, use, check.global, check.order, payment, check.runner);
    return kPosted;
  } catch (const db::DbError& e) {
    return refuse(kDatabaseError, " ERROR DE BASE DE DATOS " + cp1252_from_utf8(e.what()));
  }
}

}  // namespace kpl52::services
