// What a clerk's run needs of each table on PostgreSQL, and the role that holds exactly that.
//
// Every table of the layout (and SCHEMA_VERSION) is read. On top of reading, the run adds rows
// to the error log (RRU) and, when it posts, to the movements (MCP) and accounting lines (MCH);
// the posting changes one column of each of the orders (CIG, CIGT: the voucher number), their
// detail rows (CIGD: the cheque number), the bank accounts (BCT: the next cheque number) and the
// voucher numbering (CBTN: the next number); it adds each cheque to the register (CHQ) and every
// run each printing of one (CHQI). The run parameters (VSV) are only read: init writes every one
// with its default. A run without posting writes only the error log, the printings and the
// payment notices, and locks the detail rows it prints (which takes their column's UPDATE).
// Nothing is ever deleted. A table added to the run's work gets its line here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"

namespace kpl52::db {

inline constexpr std::string_view kClerkRole = "kpl52_clerk";

struct TablePrivileges {
  std::string_view table;
  std::string_view privileges;       // as GRANT writes them: "SELECT", "SELECT, UPDATE (N_CBTE)"
  std::string_view without_posting;  // what a run without posting needs of them
};

// One privilege of run_privileges(), on a table or on one of its columns.
struct GrantedPrivilege {
  std::string table;
  std::string privilege;  // "SELECT", "INSERT", "UPDATE"
  std::string column;     // empty: on the whole table
};

// Which writes a command makes: a run without posting never writes the tables only the posting
// writes; a command that writes nothing of the run's (an approver's, a list) only reads them.
enum class RunWrites { kPosting, kWithoutPosting, kNothing };

// The privileges of a run, one entry per table the run touches.
std::span<const TablePrivileges> run_privileges();

// run_privileges() one privilege at a time, as the server's catalogue lists them.
std::vector<GrantedPrivilege> granted_privileges();

// Creates the role kClerkRole (NOLOGIN) when the server has none, and gives it on this
// database exactly run_privileges(): what it held before on any table of the schema is revoked
// first.
// The caller needs CREATEROLE (or to be superuser) and to own the tables. PostgreSQL only.
void create_clerk_role(Connection& connection);

// Creates the role kApproverRole (NOLOGIN) when the server has none, and gives it on this
// database what approving needs: reading every table a run reads, adding approvals and
// withdrawing them (APR); what it held before on these tables is revoked first. The only role
// of the schema that may write approvals. PostgreSQL only.
void create_approver_role(Connection& connection);

// Throws DbError Permission "permission denied on table CIG ..." for the first table on which
// the signed-in user lacks a privilege of run_privileges() that a run making `writes` needs.
// Tables that do not exist are left to check_schema. Does nothing on SQLite, which has no
// privileges.
void check_privileges(Connection& connection, RunWrites writes = RunWrites::kPosting);

}  // namespace kpl52::db
