/*
 * Lists the configured company's orders that are not yet posted, as selection lines or as JSON.
 * Two queries, one for plain and one for global orders, feed the same vector through read(), and
 * approvers_in_force supplies who approved each. All database work is done before anything is
 * printed, so a database error leaves no partial list. The orders are then sorted, and both output
 * forms draw on the same two helpers for the approvals.
 */
#include "app/pending_command.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/admin_access.h"
#include "app/exit_codes.h"
#include "app/failure.h"
#include "app/printable.h"
#include "host/messages.h"
#include "host/money.h"
#include "platform/db/approval_book.h"

namespace kpl52::app {

namespace {

// cents is the amount used for comparing and printing; amount keeps the stored figure so that
// amount_text can still show it when cents is empty.
struct Pending {
  bool global = false;
  std::string number, supplier, supplier_name, payment_date;
  std::string bank, branch, account;  // the account its first detail row draws on
  std::optional<Cents> cents;         // nothing for an amount that cannot be paid
  double amount = 0;
};

// Not posted: no movement under the order's number. A global order is posted as one movement
// under its own number, and none of its members may have been posted by itself.
// The bank account is the one its first detail row draws on.
constexpr const char* kPlainOrders =
    "SELECT C.CNSCIG, C.IDTERCERO, P.RAZONSOCIAL, C.VR_NETO, C.FECHA_PAGO, "
    "(SELECT D.BANCO FROM CIGD D WHERE D.CNSCIG = C.CNSCIG ORDER BY D.CNSFCT LIMIT 1), "
    "(SELECT D.SUCURSAL FROM CIGD D WHERE D.CNSCIG = C.CNSCIG ORDER BY D.CNSFCT LIMIT 1), "
    "(SELECT D.CTA_BCO FROM CIGD D WHERE D.CNSCIG = C.CNSCIG ORDER BY D.CNSFCT LIMIT 1) "
    "FROM CIG C "
    "LEFT JOIN PRO P ON P.IDTERCERO = C.IDTERCERO "
    "WHERE C.COMPANIA = $1 "
    "AND NOT EXISTS (SELECT 1 FROM MCP M WHERE M.MCPCNS = C.CNSCIG) "
    "AND NOT EXISTS (SELECT 1 FROM CIGD D JOIN CIGT T ON T.CNSCIGT = D.CNSCIGT "
    "WHERE D.CNSCIG = C.CNSCIG)";
// Selects the same eight columns in the same order as the plain query, because read() takes them
// by position. The LEFT JOIN keeps an order whose supplier has no row in PRO.
constexpr const char* kGlobalOrders =
    "SELECT T.CNSCIGT, T.IDTERCERO, P.RAZONSOCIAL, T.VR_NETO, T.FECHA_PAGO, "
    "(SELECT D.BANCO FROM CIGD D WHERE D.CNSCIGT = T.CNSCIGT ORDER BY D.CNSFCT LIMIT 1), "
    "(SELECT D.SUCURSAL FROM CIGD D WHERE D.CNSCIGT = T.CNSCIGT ORDER BY D.CNSFCT LIMIT 1), "
    "(SELECT D.CTA_BCO FROM CIGD D WHERE D.CNSCIGT = T.CNSCIGT ORDER BY D.CNSFCT LIMIT 1) "
    "FROM CIGT T "
    "LEFT JOIN PRO P ON P.IDTERCERO = T.IDTERCERO "
    "WHERE T.COMPANIA = $1 "
    "AND NOT EXISTS (SELECT 1 FROM MCP M WHERE M.MCPCNS = T.CNSCIGT) "
    "AND NOT EXISTS (SELECT 1 FROM CIGD D JOIN MCP M ON M.MCPCNS = D.CNSCIG "
    "WHERE D.CNSCIGT = T.CNSCIGT)";

// Appends to `out`, so that successive calls gather both kinds in one list.
void read(db::Connection& conn, const char* sql, bool global, const std::string& company,
          std::vector<Pending>& out) {
  const std::vector<db::Value> p = {company};
  auto rows = conn.query(sql, p);
  while (rows->next()) {
    Pending o;
    o.global = global;
    o.number = rows->text(0);
    o.supplier = rows->text(1);
    o.supplier_name = rows->text(2);
    // An amount that is NULL counts as zero.
    o.amount = rows->is_null(3) ? 0 : rows->real(3);
    o.cents = money_cents(o.amount);
    o.payment_date = rows->text(4);
    o.bank = rows->text(5);
    o.branch = rows->text(6);
    o.account = rows->text(7);
    out.push_back(std::move(o));
  }
}

// The prefix keeps a global order apart from a plain one with the same number.
std::string entry_of(const Pending& o) { return o.global ? "G:" + o.number : o.number; }

// An amount the books cannot carry is shown as stored, for the clerk to see why the run will
// refuse the order.
std::string amount_text(const Pending& o) {
  return o.cents ? cents_text(*o.cents)
                 : say(_("%s (not payable)"), amount_log_text(o.amount).c_str());
}

}  // namespace

int pending_command(const Database& d, const Config& config, bool json) {
  Access access;
  if (const int status = open_with_right(d, config, Needed::kAnyRight, "pending", access);
      status != kExitOk)
    return status;
  std::vector<Pending> orders;
  // Keyed by kind and number together, since a plain and a global order may share a number.
  std::map<std::pair<bool, std::string>, std::vector<std::string>> approvers;
  try {
    read(*access.conn, kPlainOrders, false, config.company, orders);
    read(*access.conn, kGlobalOrders, true, config.company, orders);
    approvers = db::approvers_in_force(*access.conn, config.company);
  } catch (const db::DbError& e) {
    fail(database_name(d) + ": " + e.what());
    return exit_for(e);
  }
  // Dates compare as text, so orders without one come first. On the same day plain orders precede
  // global ones, and numbers also compare as text: "1001" comes before "999".
  std::stable_sort(orders.begin(), orders.end(), [](const Pending& a, const Pending& b) {
    if (a.payment_date != b.payment_date) return a.payment_date < b.payment_date;
    if (a.global != b.global) return !a.global;
    return a.number < b.number;
  });

  // How far each order is approved: by whom, and whether that is all it needs.
  const auto approved_by = [&](const Pending& o) {
    // An order missing from the map has no approvals; find() leaves the map as it is.
    const auto found = approvers.find({o.global, o.number});
    return found == approvers.end() ? std::vector<std::string>{} : found->second;
  };
  const auto approval_state = [&](const Pending& o) -> std::string {
    const std::size_t have = approved_by(o).size();
    // The limit itself still needs one approval: with a limit of 1000.00, an order of 1000.00
    // needs one and an order of 1000.01 needs two. Without a limit, or for an amount that cannot
    // be paid, one is enough.
    const bool two =
        config.approval.second_above && o.cents && *o.cents > *config.approval.second_above;
    if (have == 0) return "unapproved";
    // With two needed, one approver gives "partly" and two give "approved"; with one needed, the
    // first approver is enough.
    return have >= (two ? 2u : 1u) ? "approved" : "partly";
  };

  if (json) {
    nlohmann::json out = nlohmann::json::array();
    for (const Pending& o : orders) {
      nlohmann::json e;
      e["entry"] = entry_of(o);
      e["kind"] = o.global ? "G" : "N";
      e["number"] = o.number;
      e["supplier"] = o.supplier;
      e["supplier_name"] = o.supplier_name;
      if (o.cents) {
        e["amount"] = money_real(*o.cents);
      } else {
        e["amount"] = nullptr;  // not money the books can carry
      }
      e["payment_date"] = o.payment_date;
      // Given whether or not the configuration requires approval, unlike the plain output, which
      // shows it only when required.
      e["approval"] = approval_state(o);
      e["approvers"] = approved_by(o);
      e["bank"] = o.bank;
      e["branch"] = o.branch;
      e["account"] = o.account;
      out.push_back(std::move(e));
    }
    // Invalid UTF-8 in a stored name is replaced; dump would otherwise throw, outside any handler
    // in this function.
    std::printf("%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return kExitOk;
  }
  std::printf(n_("# %zu order of company %s not yet posted: payment date, amount, supplier\n",
                 "# %zu orders of company %s not yet posted: payment date, amount, supplier\n",
                 orders.size()),
              orders.size(), config.company.c_str());
  for (const Pending& o : orders) {
    std::string approval;
    // Stays empty when approval is not required, and the line then ends after the supplier's name.
    if (config.approval.required) {
      const std::string state = approval_state(o);
      std::string who;
      for (const std::string& u : approved_by(o)) who += (who.empty() ? "" : ", ") + u;
      approval =
          "  [" +
          (state == "approved" ? say(_("approved by %s"), who.c_str())
           : state == "partly" ? say(_("approved by %s, needs a second approval"), who.c_str())
                               : std::string(_("not approved"))) +
          "]";
    }
    // The tab and "#" divide the entry from its remark. Ten dashes stand in for a missing date, as
    // wide as YYYY-MM-DD, to keep the columns aligned.
    std::printf("%s\t# %s  %s  %s %s%s\n", entry_of(o).c_str(),
                o.payment_date.empty() ? "----------" : o.payment_date.c_str(),
                amount_text(o).c_str(), printable(o.supplier).c_str(),
                printable(o.supplier_name).c_str(), printable(approval).c_str());
  }
  return kExitOk;
}

void add_pending(CLI::App& app, CommandContext& context) {
  // Held by the callback as well, because the flag is set only when the command line is parsed.
  auto json = std::make_shared<bool>(false);
  auto* pending = app.add_subcommand("pending", _("orders of the company not yet posted"));
  add_database_options(*pending, context);
  pending->add_flag("--json", *json, _("as JSON"));
  run_on_database(*pending, context, [json](const Database& d, const Config& config) {
    return pending_command(d, config, *json);
  });
}

}  // namespace kpl52::app
