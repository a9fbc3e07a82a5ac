/*
 * Records, withdraws and lists approvals of payment orders. For approve and revoke, the selection
 * text becomes a list of distinct entries, the option texts are checked, the right is tested, and
 * then each order is handled in a transaction of its own, so one refusal does not undo the others.
 * refusal holds the checks that decide whether an order may be approved and also delivers the
 * facts that are stored with the approval. Listing takes a separate path that reads all rows first
 * and then prints them as JSON or tab-separated text.
 */
#include "app/approve_command.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "app/admin_access.h"
#include "app/exit_codes.h"
#include "app/failure.h"
#include "app/selection.h"
#include "host/messages.h"
#include "host/money.h"
#include "host/records.h"
#include "platform/db/approval_book.h"
#include "platform/db/row_text.h"
#include "platform/db/transaction.h"
#include "platform/encoding/cp1252.h"
#include "platform/services/approval_check.h"

namespace kpl52::app {

namespace {

using encoding::utf8_from_cp1252;

// One order of the selection. global and order together identify it, since a global order and a
// plain one may carry the same number; subject() starts the order's message lines, as in "ORDEN
// GLOBAL 15".
struct Entry {
  bool global = false;
  std::string order;  // UTF-8
  std::string subject() const { return (global ? "ORDEN GLOBAL " : "ORDEN ") + order; }
};

// Repeats are dropped and the first occurrence keeps its place, so "15,15" yields one entry.
// Handled twice, a revoked order could find nothing left to withdraw the second time and turn the
// exit status into a failure. SelectionError from the parser is left to the caller.
std::vector<Entry> entries_of(const std::string& select) {
  SelectionQueue queue;
  parse_selection(select, queue);
  std::vector<Entry> out;
  // Queue records are counted from 1, and get loads the record into queue.rec, which the next
  // lines read.
  for (std::size_t i = 1; i <= queue.records(); ++i) {
    queue.get(i);
    Entry e;
    e.global = !is_payment_order(queue.rec);
    // The record holds the number in CP1252; it is converted once here because the queries and
    // messages below use UTF-8.
    e.order = utf8_from_cp1252(queue.rec.CNSCIG.clipped());
    bool repeated = false;
    for (const Entry& seen : out) repeated |= seen.global == e.global && seen.order == e.order;
    if (!repeated) out.push_back(std::move(e));
  }
  return out;
}

// The statement must take exactly one parameter, $1; only the existence of a row matters, not its
// columns.
bool any_row(db::Connection& c, const char* sql, const std::string& key) {
  const db::Value p[] = {key};
  return c.query(sql, p)->next();
}

// Why a run would refuse the order before posting it, in the run's words after the order's
// name (UTF-8); empty, with `facts` what the cheque would show, when it may be approved.
std::string refusal(db::Connection& c, const std::string& company, const Entry& e,
                    db::OrderFacts& facts) {
  // The order of the tests decides which reason is shown, since the first one that applies
  // returns. Each reason begins with a space because the caller puts it straight after subject().
  // facts may be filled even when a later test refuses, so it counts only when the result is
  // empty.
  const db::Value key[] = {e.order};
  {
    // The braces end this result's life before the next query runs on the same connection.
    auto head = c.query(e.global ? "SELECT COMPANIA FROM CIGT WHERE CNSCIGT = $1"
                                 : "SELECT COMPANIA FROM CIG WHERE CNSCIG = $1",
                        key);
    if (!head->next()) return " NO ENCONTRADA";
    const std::string of = db::clipped_text(*head, 0);
    // An order with no company on it is accepted for whichever company is configured; only a
    // different, non-empty one is refused.
    if (!of.empty() && of != company)
      return " DE LA COMPAÑIA " + of + ", NO DE LA COMPAÑIA " + company;
  }
  if (any_row(c, "SELECT 1 FROM MCP WHERE MCPCNS = $1", e.order)) return " YA CONTABILIZADA";
  if (!e.global) {
    // The join to CIGT makes a CIGD row count only if the global order it names exists; a leftover
    // detail row does not block the order.
    auto global = c.query(
        "SELECT D.CNSCIGT FROM CIGD D JOIN CIGT T ON T.CNSCIGT = D.CNSCIGT WHERE D.CNSCIG = $1",
        key);
    if (global->next()) return " SE PAGA EN LA ORDEN GLOBAL " + db::clipped_text(*global, 0);
  } else {
    // One posted member is enough to refuse the whole global order, and the message names the
    // first one found.
    auto member = c.query(
        "SELECT D.CNSCIG FROM CIGD D JOIN MCP M ON M.MCPCNS = D.CNSCIG WHERE D.CNSCIGT = $1", key);
    if (member->next())
      return " INCLUYE LA ORDEN " + db::clipped_text(*member, 0) + " YA CONTABILIZADA";
  }
  std::string problem;
  const std::optional<db::OrderFacts> read =
      services::read_order_facts(c, e.global, e.order, problem);
  if (!read) return utf8_from_cp1252(problem);
  facts = *read;
  if (facts.payee.find_first_not_of(" \t") == std::string::npos) return " SIN BENEFICIARIO";
  if (facts.cents <= Cents()) return " SIN VALOR A PAGAR";
  // Each detail row: a payment by cheque, of an invoice the books hold, on a bank they know.
  auto rows = c.query(
      std::string("SELECT D.CNSFCT, D.FORMAPAGO, F.TIPO, I.CNSFCT, B.BANCO, D.VALOR FROM CIGD D "
                  "LEFT JOIN FPF F ON F.FORMAPAGO = D.FORMAPAGO "
                  "LEFT JOIN FCT I ON I.CNSFCT = D.CNSFCT "
                  "LEFT JOIN BCO B ON B.BANCO = D.BANCO WHERE ") +
          (e.global ? "D.CNSCIGT = $1" : "D.CNSCIG = $1") + " ORDER BY D.CNSCIG, D.CNSFCT",
      key);
  Cents paid;
  while (rows->next()) {
    if (rows->is_null(2)) return " FORMA DE PAGO " + db::clipped_text(*rows, 1) + " NO ENCONTRADA";
    if (db::clipped_text(*rows, 2) != "C" && db::clipped_text(*rows, 2) != "c")
      return " FORMA DE PAGO " + db::clipped_text(*rows, 1) + " NO ES CHEQUE";
    if (rows->is_null(3)) return " FACTURA " + db::clipped_text(*rows, 0) + " NO ENCONTRADA";
    if (rows->is_null(4))
      return " BANCO DE LA FACTURA " + db::clipped_text(*rows, 0) + " NO ENCONTRADO";
    // A null or unconvertible value adds nothing instead of stopping here, so it normally surfaces
    // as a difference in the total: rows of 100.00 and null against an order of 150.00 give 100.00
    // and are refused.
    paid += money_cents(rows->is_null(5) ? 0 : rows->real(5)).value_or(Cents());
  }
  // Ends the detail query before the account lookup uses the connection.
  rows.reset();
  // Compared in whole cents, so there is no rounding tolerance: a single cent of difference
  // refuses the order.
  if (paid != facts.cents)
    return " VALOR PAGADO " + cents_text(paid) + " DISTINTO DEL VALOR DE LA ORDEN " +
           cents_text(facts.cents);
  const db::Value account[] = {facts.bank, facts.branch, facts.account};
  if (!c.query("SELECT 1 FROM BCT WHERE BANCO = $1 AND SUCURSAL = $2 AND CTA_BCO = $3", account)
           ->next())
    return " CUENTA BANCARIA " + facts.bank + "/" + facts.branch + "/" + facts.account +
           " NO ENCONTRADA";
  return {};
}

int approve(db::Connection& c, const Config& config, const std::string& user,
            const std::vector<Entry>& entries, const std::string& note) {
  int refused = 0;
  for (const Entry& e : entries) {
    // One transaction for each order covers both the checks and the insert. If a database error
    // ends the loop, the orders committed before it stay approved.
    db::Transaction transaction(c, std::chrono::seconds(config.wait_seconds));
    db::OrderFacts facts;
    if (const std::string why = refusal(c, config.company, e, facts); !why.empty()) {
      fail(e.subject() + why);
      ++refused;
      continue;
    }
    bool again = false;
    for (const db::Approval& a : db::approvals_of(c, config.company, e.global, e.order)) {
      // Every fact must match for the approval to count as a repeat, so a changed amount, payee,
      // account or invoice list leads to a new one. An approval by another user does not count
      // either, which lets several people approve the same order.
      again |= a.in_force() && a.user == user && a.facts.payee == facts.payee &&
               a.facts.cents == facts.cents && a.facts.bank == facts.bank &&
               a.facts.branch == facts.branch && a.facts.account == facts.account &&
               a.facts.invoices == facts.invoices;
    }
    if (again) {
      std::printf(_("kpl52: %s: approved by %s already, as it stands; nothing changed\n"),
                  e.subject().c_str(), user.c_str());
      continue;
    }
    db::add_approval(c, config.company, e.global, e.order, facts, user, note);
    transaction.commit();
    std::printf(_("kpl52: %s approved: %s, %s, bank account %s/%s/%s\n"), e.subject().c_str(),
                facts.payee.c_str(), cents_text(facts.cents).c_str(), facts.bank.c_str(),
                facts.branch.c_str(), facts.account.c_str());
  }
  // Orders already approved are not refusals: a selection made up only of those still ends in
  // kExitOk.
  return refused == 0 ? kExitOk : kExitDataError;
}

int revoke(db::Connection& c, const Config& config, const std::string& user,
           const std::vector<Entry>& entries, const std::string& reason) {
  int refused = 0;
  for (const Entry& e : entries) {
    db::Transaction transaction(c, std::chrono::seconds(config.wait_seconds));
    const int withdrawn = db::revoke_approvals(c, config.company, e.global, e.order, user, reason);
    // Committed even when nothing was withdrawn; the count is only judged afterwards, so messages
    // follow the commit.
    transaction.commit();
    if (withdrawn == 0) {
      fail(say(_("%s: no approval in force to withdraw"), e.subject().c_str()));
      ++refused;
      continue;
    }
    std::printf(_("kpl52: %s: approvals withdrawn: %d\n"), e.subject().c_str(), withdrawn);
  }
  return refused == 0 ? kExitOk : kExitDataError;
}

// Use by a payment outranks the stored state, so a paid order's approval is listed as "used"
// whatever a.state says.
std::string state_of(const db::Approval& a) {
  if (a.used_by_payment > 0) return "used";
  return a.state;
}

}  // namespace

int approve_command(const Database& d, const Config& config, const ApproveOptions& o) {
  std::vector<Entry> entries;
  try {
    // The selection and texts are checked before the database is opened, so a usage mistake is
    // reported without needing a connection or a right.
    entries = entries_of(o.select);
  } catch (const SelectionError& e) {
    fail(say(_("--select: %s"), e.what()));
    return kExitUsage;
  }
  // Both texts are checked whichever mode was asked for, so a bad --reason is refused even without
  // --revoke.
  for (const std::string* text : {&o.note, &o.reason}) {
    if (control_character(*text) >= 0) {
      fail(_("--note, --reason: a control character (a line break, a tab) is not taken"));
      return kExitUsage;
    }
  }
  // Spaces and tabs alone do not count as a reason.
  if (o.revoke && o.reason.find_first_not_of(" \t") == std::string::npos) {
    fail(_("--revoke: say why with --reason TEXT"));
    return kExitUsage;
  }
  Access access;
  if (const int status = open_with_right(d, config, Needed::kApprove,
                                         o.revoke ? "approve --revoke" : "approve", access);
      status != kExitOk)
    return status;
  try {
    return o.revoke ? revoke(*access.conn, config, access.user, entries, o.reason)
                    : approve(*access.conn, config, access.user, entries, o.note);
  } catch (const db::DbError& e) {
    fail(database_name(d) + ": " + e.what());
    return exit_for(e);
  }
}

int approvals_command(const Database& d, const Config& config, bool json) {
  Access access;
  if (const int status = open_with_right(d, config, Needed::kAnyRight, "approvals", access);
      status != kExitOk)
    return status;
  std::vector<db::Approval> all;
  try {
    // The whole list is read before the first line is printed, so a database error leaves no
    // partial output.
    all = db::all_approvals(*access.conn, config.company);
  } catch (const db::DbError& e) {
    fail(database_name(d) + ": " + e.what());
    return exit_for(e);
  }
  if (json) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const db::Approval& a : all) {
      nlohmann::ordered_json j;
      j["id"] = a.id;
      j["kind"] = a.global ? "global" : "order";
      j["order"] = a.order;
      j["payee"] = a.facts.payee;
      j["amount"] = money_real(a.facts.cents);
      j["cents"] = a.facts.cents.count();
      j["bank"] = a.facts.bank;
      j["branch"] = a.facts.branch;
      j["account"] = a.facts.account;
      j["invoices"] = a.facts.invoices;
      j["user"] = a.user;
      j["at"] = a.at;
      j["note"] = a.note;
      j["state"] = state_of(a);
      // The payment keys appear only on used approvals and the revocation keys only on revoked
      // ones; readers of the JSON must expect them to be absent.
      if (a.used_by_payment > 0) {
        j["payment"] = a.used_by_payment;
        j["used_by"] = a.used_user;
        j["used_at"] = a.used_at;
      }
      if (a.state == db::kApprovalRevoked) {
        j["revoked_by"] = a.revoked_by;
        j["revoked_at"] = a.revoked_at;
        j["revoke_reason"] = a.revoke_reason;
      }
      out.push_back(std::move(j));
    }
    // The replace handler puts a substitute character where stored text is not valid UTF-8; the
    // default handler would throw and lose the whole listing.
    std::printf("%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return kExitOk;
  }
  for (const db::Approval& a : all) {
    // The "G:" prefix tells a global order from a plain one with the same number.
    std::printf("%s%s\t%s\t%s\t%s\t%s\t%s\n", a.global ? "G:" : "", a.order.c_str(),
                state_of(a).c_str(), cents_text(a.facts.cents).c_str(), a.user.c_str(),
                a.at.c_str(), a.facts.payee.c_str());
  }
  return kExitOk;
}

void add_approve(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<ApproveOptions>();
  auto* approve =
      app.add_subcommand("approve", _("approve orders before they are paid (approvers)"));
  add_database_options(*approve, context);
  approve
      ->add_option("--select", options->select,
                   _("comma list of entries, or @FILE (one entry a line)"))
      ->required();
  approve->add_option("--note", options->note, _("a note kept with each approval"));
  approve->add_flag("--revoke", options->revoke, _("withdraw the approvals instead"));
  approve->add_option("--reason", options->reason, _("why the approvals are withdrawn"));
  // The callback copies the shared_ptr, which keeps the options alive until parsing has filled
  // them and the command runs.
  run_on_database(*approve, context, [options](const Database& d, const Config& config) {
    return approve_command(d, config, *options);
  });
}

void add_approvals(CLI::App& app, CommandContext& context) {
  auto json = std::make_shared<bool>(false);
  auto* approvals = app.add_subcommand("approvals", _("list the approvals of the company"));
  add_database_options(*approvals, context);
  approvals->add_flag("--json", *json, _("as JSON"));
  run_on_database(*approvals, context, [json](const Database& d, const Config& config) {
    return approvals_command(d, config, *json);
  });
}

}  // namespace kpl52::app
