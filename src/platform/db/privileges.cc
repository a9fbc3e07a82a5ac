#include "platform/db/privileges.h"

#include <chrono>
#include <string>
#include <vector>

#include "host/messages.h"
#include "host/records.h"
#include "platform/db/approval_book.h"
#include "platform/db/transaction.h"

namespace kpl52::db {

namespace {

std::string_view extra_privileges(std::string_view table) {
  if (table == "RRU" || table == "VSV" || table == "MCP" || table == "MCH") return "SELECT, INSERT";
  if (table == "CIG" || table == "CIGT" || table == "CIGD" || table == "BCT" || table == "CBTN")
    return "SELECT, UPDATE";
  return "SELECT";
}

std::vector<TablePrivileges> make_privileges() {
  std::vector<TablePrivileges> out;
  for (const TableDesc& t : all_tables()) out.push_back({t.name, extra_privileges(t.name)});
  out.push_back({"SCHEMA_VERSION", "SELECT"});
  // The cheque register: the posting adds each cheque, every run each printing.
  out.push_back({"CHQ", "SELECT, INSERT"});
  out.push_back({"CHQI", "SELECT, INSERT"});
  // Approvals: a run reads them and records which ones its postings relied on.
  out.push_back({"APR", "SELECT"});
  out.push_back({"APRU", "SELECT, INSERT"});
  // The chequebooks and the spoiled forms: the posting reads them; an administrator adds them.
  out.push_back({"CHQB", "SELECT"});
  out.push_back({"CHQF", "SELECT"});
  // The payment notices: every run adds each notice it gave.
  out.push_back({"CHQA", "SELECT, INSERT"});
  return out;
}

// "SELECT, INSERT" as its single privileges.
std::vector<std::string> split(std::string_view list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view p = list.substr(start, comma - start);
    while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
    out.emplace_back(p);
    start = comma + 1;
  }
  return out;
}

// The group role `role` (NOLOGIN), made when the server has none.
void make_role(Connection& c, const std::string& role) {
  const std::vector<Value> name = {role};
  if (c.query("SELECT 1 FROM pg_roles WHERE rolname = $1", name)->next()) return;
  try {
    c.exec_script("CREATE ROLE " + role + " NOLOGIN");
  } catch (const DbError&) {
    // Another session made it in the meantime (role names are unique on the server).
    if (!c.query("SELECT 1 FROM pg_roles WHERE rolname = $1", name)->next()) throw;
  }
}

}  // namespace

std::span<const TablePrivileges> run_privileges() {
  static const std::vector<TablePrivileges> privileges = make_privileges();
  return privileges;
}

void create_clerk_role(Connection& c) {
  const std::string role(kClerkRole);
  make_role(c, role);
  Transaction transaction(c, std::chrono::seconds(30));
  c.exec_script("GRANT USAGE ON SCHEMA public TO " + role);
  for (const TablePrivileges& t : run_privileges()) {
    const std::string table(t.table);
    c.exec_script("REVOKE ALL ON " + table + " FROM " + role);
    c.exec_script("GRANT " + std::string(t.privileges) + " ON " + table + " TO " + role);
  }
  transaction.commit();
}

void create_approver_role(Connection& c) {
  const std::string role(kApproverRole);
  make_role(c, role);
  Transaction transaction(c, std::chrono::seconds(30));
  c.exec_script("GRANT USAGE ON SCHEMA public TO " + role);
  // What an approver reads to see an order as the cheque would show it, and the rights table.
  for (const TablePrivileges& t : run_privileges()) {
    const std::string table(t.table);
    c.exec_script("REVOKE ALL ON " + table + " FROM " + role);
    c.exec_script("GRANT SELECT ON " + table + " TO " + role);
  }
  // The approvals themselves: added, and withdrawn with a reason; the server writes who and
  // when, and nothing else of an approval ever changes.
  c.exec_script("GRANT INSERT, UPDATE (ESTADO, MOTIVO_RETIRO) ON APR TO " + role);
  transaction.commit();
}

void check_privileges(Connection& c, bool reading_only) {
  if (c.dialect() != Dialect::kPostgres) return;
  // One statement over the fixed list: which of the run's privileges the session lacks.
  std::string values;
  for (const TablePrivileges& t : run_privileges()) {
    for (const std::string& p : split(t.privileges)) {
      if (reading_only && p != "SELECT") continue;
      if (!values.empty()) values += ", ";
      values += '(';
      values += c.literal(t.table);
      values += ", ";
      values += c.literal(p);
      values += ')';
    }
  }
  auto rows = c.query("SELECT v.t, v.p FROM (VALUES " + values +
                      ") AS v(t, p) WHERE to_regclass(v.t) IS NOT NULL "
                      "AND NOT has_table_privilege(to_regclass(v.t), v.p)");
  if (!rows->next()) return;
  const std::string table = rows->text(0);
  std::string missing;
  for (const TablePrivileges& t : run_privileges())
    if (t.table == table) missing = std::string(t.privileges);
  throw DbError(DbError::Kind::kPermission,
                say(_("permission denied on table %s: a run needs %s on it (an administrator "
                      "gives every privilege a run needs with kpl52 init --pg CONNINFO "
                      "--clerk-role and GRANT %s TO the user)"),
                    table.c_str(), missing.c_str(), std::string(kClerkRole).c_str()));
}

}  // namespace kpl52::db
