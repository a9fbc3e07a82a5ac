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

// Beyond reading: the rows a run adds, and the columns it changes (the voucher number of an
// order, the cheque number of its detail rows, the counters of the bank account and of the
// voucher numbering). The run parameters are written by init and the administrator alone.
std::string_view extra_privileges(std::string_view table) {
  if (table == "RRU" || table == "MCP" || table == "MCH") return "SELECT, INSERT";
  if (table == "CIG" || table == "CIGT") return "SELECT, UPDATE (N_CBTE)";
  if (table == "CIGD") return "SELECT, UPDATE (N_CHEQUE)";
  if (table == "BCT") return "SELECT, UPDATE (SIG_CHEQUE)";
  if (table == "CBTN") return "SELECT, UPDATE (SIGUIENTE)";
  return "SELECT";
}

// A run without posting adds rows to the error log alone among the tables of the layout; it
// changes nothing, but holds each block's printing lock on the order's detail rows (FOR SHARE),
// which the server grants only to a user who may update them.
std::string_view privileges_without_posting(std::string_view table) {
  if (table == "RRU") return "SELECT, INSERT";
  if (table == "CIGD") return "SELECT, UPDATE (N_CHEQUE)";
  return "SELECT";
}

std::vector<TablePrivileges> make_privileges() {
  std::vector<TablePrivileges> out;
  for (const TableDesc& t : all_tables())
    out.push_back({t.name, extra_privileges(t.name), privileges_without_posting(t.name)});
  out.push_back({"SCHEMA_VERSION", "SELECT", "SELECT"});
  // The cheque register: the posting adds each cheque, every run each printing.
  out.push_back({"CHQ", "SELECT, INSERT", "SELECT"});
  out.push_back({"CHQI", "SELECT, INSERT", "SELECT, INSERT"});
  // Approvals: a run reads them and records which ones its postings relied on.
  out.push_back({"APR", "SELECT", "SELECT"});
  out.push_back({"APRU", "SELECT, INSERT", "SELECT"});
  // The chequebooks and the spoiled forms: the posting reads them; an administrator adds them.
  out.push_back({"CHQB", "SELECT", "SELECT"});
  out.push_back({"CHQF", "SELECT", "SELECT"});
  // The payment notices: every run adds each notice it gave.
  out.push_back({"CHQA", "SELECT, INSERT", "SELECT, INSERT"});
  return out;
}

// One privilege of a list, on the table or on some of its columns.
struct Privilege {
  std::string name;                  // "SELECT", "UPDATE"
  std::vector<std::string> columns;  // empty: the whole table
};

// "SELECT, UPDATE (N_CBTE)" as its single privileges.
std::vector<Privilege> split(std::string_view list) {
  std::vector<Privilege> out;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t comma = list.find(',', start);
    const std::size_t open = list.find('(', start);
    if (open != std::string_view::npos && open < comma)
      comma = list.find(',', list.find(')', open));
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view p = list.substr(start, comma - start);
    while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
    Privilege privilege;
    const std::size_t paren = p.find('(');
    std::string_view name = p.substr(0, paren);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    privilege.name = std::string(name);
    if (paren != std::string_view::npos) {
      std::string_view cols = p.substr(paren + 1, p.find(')') - paren - 1);
      std::size_t from = 0;
      while (from <= cols.size()) {
        std::size_t end = cols.find(',', from);
        if (end == std::string_view::npos) end = cols.size();
        std::string_view col = cols.substr(from, end - from);
        while (!col.empty() && col.front() == ' ') col.remove_prefix(1);
        while (!col.empty() && col.back() == ' ') col.remove_suffix(1);
        if (!col.empty()) privilege.columns.emplace_back(col);
        from = end + 1;
      }
    }
    out.push_back(std::move(privilege));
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
  // Built once and kept until the program ends, so the returned span stays valid.
  static const std::vector<TablePrivileges> privileges = make_privileges();
  return privileges;
}

namespace {

// `list` of `table` one privilege at a time, each column's its own.
void add_granted(std::vector<GrantedPrivilege>& out, std::string_view table,
                 std::string_view list) {
  for (const Privilege& p : split(list)) {
    if (p.columns.empty()) out.push_back({std::string(table), p.name, ""});
    for (const std::string& col : p.columns) out.push_back({std::string(table), p.name, col});
  }
}

}  // namespace

std::vector<GrantedPrivilege> granted_privileges() {
  std::vector<GrantedPrivilege> out;
  for (const TablePrivileges& t : run_privileges()) add_granted(out, t.table, t.privileges);
  return out;
}

void create_clerk_role(Connection& c) {
  const std::string role(kClerkRole);
  make_role(c, role);
  Transaction transaction(c, std::chrono::seconds(30));
  c.exec_script("GRANT USAGE ON SCHEMA public TO " + role);
  // What an older version gave, on any table or sequence of the schema, goes first: REVOKE on
  // a table takes its columns' privileges with it.
  std::vector<std::string> held;
  {
    const std::vector<Value> name = {role};
    auto rows = c.query(
        "SELECT DISTINCT quote_ident(n.nspname) || '.' || quote_ident(k.relname) FROM pg_class k "
        "JOIN pg_namespace n ON n.oid = k.relnamespace WHERE n.nspname = current_schema() AND "
        "k.relkind IN ('r', 'p', 'v', 'S') AND (has_table_privilege($1, k.oid, 'SELECT, INSERT, "
        "UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER') OR has_any_column_privilege($1, k.oid, "
        "'SELECT, INSERT, UPDATE, REFERENCES'))",
        name);
    while (rows->next()) held.push_back(rows->text(0));
  }
  for (const std::string& table : held) c.exec_script("REVOKE ALL ON " + table + " FROM " + role);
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

void check_privileges(Connection& c, RunWrites writes) {
  if (c.dialect() != Dialect::kPostgres) return;
  const auto needed = [writes](const TablePrivileges& t) {
    if (writes == RunWrites::kNothing) return std::string_view("SELECT");
    return writes == RunWrites::kPosting ? t.privileges : t.without_posting;
  };
  // One statement over the fixed list: which of the run's privileges the session lacks.
  std::string values;
  std::vector<GrantedPrivilege> asked;
  for (const TablePrivileges& t : run_privileges()) add_granted(asked, t.table, needed(t));
  for (const GrantedPrivilege& g : asked) {
    if (!values.empty()) values += ", ";
    values += '(';
    values += c.literal(g.table);
    values += ", ";
    values += c.literal(g.privilege);
    values += ", ";
    values += c.literal(g.column);
    values += ')';
  }
  auto rows = c.query("SELECT v.t, v.p FROM (VALUES " + values +
                      ") AS v(t, p, c) WHERE to_regclass(v.t) IS NOT NULL "
                      "AND NOT CASE WHEN v.c = '' THEN has_table_privilege(to_regclass(v.t), v.p) "
                      "ELSE has_column_privilege(to_regclass(v.t), lower(v.c), v.p) END");
  if (!rows->next()) return;
  const std::string table = rows->text(0);
  std::string missing;
  for (const TablePrivileges& t : run_privileges())
    if (t.table == table) missing = std::string(needed(t));
  throw DbError(DbError::Kind::kPermission,
                say(_("permission denied on table %s: a run needs %s on it (an administrator "
                      "gives every privilege a run needs with kpl52 init --pg CONNINFO "
                      "--clerk-role and GRANT %s TO the user)"),
                    table.c_str(), missing.c_str(), std::string(kClerkRole).c_str()));
}

}  // namespace kpl52::db
