/*
 * Builds or upgrades the database from the table descriptions, and tells a run beforehand whether
 * it can work on it. create_schema does its work in one transaction: tables and later columns
 * first, then indexes, the register, approvals, notices, guards and parameter defaults, and the
 * version number last. check_schema only reads: privileges, then the version, then the columns of
 * each table. check_writable tries the writes themselves with statements that touch no row. Both
 * checks report the first obstacle by throwing DbError, while create_schema returns repeated
 * numbers in its report and carries on.
 */
#include "platform/db/schema.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>

#include "host/messages.h"
#include "host/run_parameters.h"
#include "platform/db/approval_book.h"
#include "platform/db/cheque_register.h"
#include "platform/db/clerk_guards.h"
#include "platform/db/notice_register.h"
#include "platform/db/privileges.h"
#include "platform/db/transaction.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::db {

namespace {

std::string column_type(const FieldDesc& f, Dialect d) {
  switch (f.kind) {
    case FieldKind::kText:
      // One less than the field's size: size 9 gives VARCHAR(8). Size 1 still gives VARCHAR(1),
      // since PostgreSQL refuses a length of zero.
      return "VARCHAR(" + std::to_string(std::max<std::size_t>(f.size - 1, 1)) + ")";
    case FieldKind::kPText:
      return "VARCHAR(" + std::to_string(f.size) + ")";
    case FieldKind::kReal:
      return d == Dialect::kSqlite ? "REAL" : "DOUBLE PRECISION";
    case FieldKind::kLong:
      return "INTEGER";
    case FieldKind::kShort:
    case FieldKind::kByte:
      return "SMALLINT";
    case FieldKind::kCalendarDate:
      return "DATE";
    case FieldKind::kStamp:
      return "TIMESTAMP";
  }
  return "VARCHAR(1)";
}

// The error log's ID, given by the database in the order rows are added.
bool growing_key(const TableDesc& t) { return t.id == TableId::RRU; }
// Accounting lines carry their movement's number, many lines to a movement.
bool keyless(const TableDesc& t) { return t.id == TableId::MCH; }

// The column's definition, shared by CREATE TABLE and ALTER TABLE ADD COLUMN so that a column is
// described alike in both. The log's ID carries its PRIMARY KEY here, which is why
// create_table_sql adds no key clause for that table. On PostgreSQL, GENERATED ALWAYS refuses an
// ordinary INSERT that gives an ID of its own.
std::string column_sql(const TableDesc& t, const FieldDesc& f, Dialect d) {
  std::string s(f.column);
  if (growing_key(t) && f.column == "ID") {
    s += d == Dialect::kSqlite ? " INTEGER PRIMARY KEY AUTOINCREMENT"
                               : " INTEGER GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
    return s;
  }
  s += ' ';
  s += column_type(f, d);
  return s;
}

struct IndexDesc {
  const char* name;
  const char* table;
  const char* columns;
};
// Created by name with IF NOT EXISTS: changing the columns of an entry under its old name leaves
// an index that already exists as it was.
constexpr IndexDesc kIndexes[] = {
    {"CIGD_CNSCIG", "CIGD", "CNSCIG"},
    {"CIGD_CNSCIGT", "CIGD", "CNSCIGT"},
    {"CIGD_CNSFCT", "CIGD", "CNSFCT"},  // what posted orders have paid on an invoice
    {"MCH_MCPCNS", "MCH", "MCPCNS"},
};

// A number the books carry once: the posting refuses a second movement with it, and these
// indexes hold that between concurrent runs. Movements without the number (NULL or blank: one
// written before the cheque columns existed without a bank credit line, a void's reversal) are
// not compared; the posting's checks name the same condition, so that they use the index.
struct UniqueDesc {
  const char* name;
  const char* what;  // for the report
  std::vector<const char*> columns;
  // The condition of the partial index. repeated() puts the same text in its queries, so that the
  // search for conflicts and the index look at the same rows.
  const char* where;
};
const UniqueDesc kUniques[] = {
    {"MCP_COMPROBANTE", "MCP.COMPROBANTE", {"COMPROBANTE"}, "COMPROBANTE <> ''"},
    {"MCP_CHEQUE",
     "MCP.BANCO/SUCURSAL/CTA_BCO/N_CHEQUE",
     {"BANCO", "SUCURSAL", "CTA_BCO", "N_CHEQUE"},
     "N_CHEQUE <> ''"},
};

std::string joined(const std::vector<const char*>& columns, const char* separator) {
  std::string out;
  for (const char* c : columns) {
    if (!out.empty()) out += separator;
    out += c;
  }
  return out;
}

// The values of the index's columns that existing MCP rows repeat, one line each.
std::vector<std::string> repeated(Connection& c, const UniqueDesc& u) {
  // Works in two steps: a GROUP BY finds each repeated combination of values, then one query per
  // combination lists the movements that carry it. An empty result means that the unique index can
  // be made.
  const std::string cols = joined(u.columns, ", ");
  std::string not_null = std::string(" WHERE ") + u.where;
  // A unique index takes NULLs as different from each other, but GROUP BY puts them in one group.
  // Without this, two movements with the same cheque number and no BANCO would be reported
  // although the index accepts them.
  for (const char* col : u.columns) not_null += std::string(" AND ") + col + " IS NOT NULL";
  std::vector<std::vector<std::string>> groups;
  {
    // Read to the end and closed with this block, before the same connection is asked for the
    // movements of each group.
    auto rows = c.query("SELECT " + cols + " FROM MCP" + not_null + " GROUP BY " + cols +
                        " HAVING COUNT(*) > 1 ORDER BY " + cols);
    while (rows->next()) {
      std::vector<std::string> g(u.columns.size());
      for (std::size_t i = 0; i < g.size(); ++i) g[i] = rows->text(static_cast<int>(i));
      groups.push_back(std::move(g));
    }
  }
  std::vector<std::string> out;
  for (const auto& g : groups) {
    std::string where = std::string(" WHERE ") + u.where;
    std::vector<Value> params;
    for (std::size_t i = 0; i < u.columns.size(); ++i) {
      // Added before the placeholder is written, so that params.size() is this value's own number:
      // 1 for BANCO, 4 for N_CHEQUE.
      params.emplace_back(g[i]);
      where += " AND ";
      where += std::string(u.columns[i]) + " = " + placeholder(params.size());
    }
    std::string movements;
    auto rows = c.query("SELECT MCPCNS FROM MCP" + where + " ORDER BY MCPCNS", params);
    while (rows->next()) movements += (movements.empty() ? "" : ", ") + rows->text(0);
    std::string value;
    for (const std::string& v : g) value += (value.empty() ? "" : "/") + v;
    // For example, movements 12 and 15 that share the values A, B, C and 7 give, untranslated,
    // "MCP.BANCO/SUCURSAL/CTA_BCO/N_CHEQUE A/B/C/7 is carried by the movements 12, 15".
    out.push_back(
        say(_("%s %s is carried by the movements %s"), u.what, value.c_str(), movements.c_str()));
  }
  return out;
}

// Movements written before MCP had its cheque columns: the cheque of their bank credit line.
void fill_cheque_columns(Connection& c) {
  // MAX reduces the matching lines to one value and gives NULL when there is none; NULLIF makes a
  // blank NULL as well. The UPDATE has no WHERE of its own and overwrites the four columns in
  // every movement, so it belongs only right after the columns were added.
  const char* line = "FROM MCH L WHERE L.MCPCNS = MCP.MCPCNS AND L.TIPO = 'C'";
  c.exec_script(std::string("UPDATE MCP SET BANCO = (SELECT NULLIF(MAX(L.BANCO_G), '') ") + line +
                "), SUCURSAL = (SELECT NULLIF(MAX(L.SUCURSAL_G), '') " + line +
                "), CTA_BCO = (SELECT NULLIF(MAX(L.CTA_BCO_G), '') " + line +
                "), N_CHEQUE = (SELECT NULLIF(MAX(L.N_CHEQUE), '') " + line + ")");
}

std::set<std::string> columns_of(Connection& c, std::string_view table) {
  // The condition is false for every row, so the answer brings the column names and no data. A
  // table that is missing or may not be read throws DbError, which check_schema relies on.
  auto rows = c.query("SELECT * FROM " + std::string(table) + " WHERE 1 = 0");
  std::set<std::string> out;
  for (int i = 0; i < rows->columns(); ++i) {
    std::string n(rows->column_name(i));
    // PostgreSQL folds unquoted names to lower case, while the descriptions are compared in upper
    // case. The unsigned char parameter matters because toupper is undefined for negative values.
    std::transform(n.begin(), n.end(), n.begin(),
                   [](unsigned char ch) { return std::toupper(ch); });
    out.insert(n);
  }
  return out;
}

// Every run parameter the run reads gets its row with its default where it has none: a run only
// reads them, and a value already set stays.
void write_parameter_defaults(Connection& c) {
  std::vector<RunParameter> all(kLoopParameters.begin(), kLoopParameters.end());
  all.push_back(kAutoEmailParameter);
  all.push_back(kSenderParameter);
  for (const RunParameter& p : all) {
    const Value row[] = {
        encoding::utf8_from_cp1252(p.key), encoding::utf8_from_cp1252(p.default_value),
        encoding::utf8_from_cp1252(p.description), encoding::utf8_from_cp1252(p.type)};
    // ON CONFLICT (CLAVE) needs a primary key or unique index on exactly that column of VSV.
    c.execute(
        "INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT (CLAVE) DO NOTHING",
        row);
  }
}

}  // namespace

// IF NOT EXISTS leaves a table that is already there untouched, even when the description has
// grown since; create_schema adds such columns afterwards.
std::string create_table_sql(const TableDesc& t, Dialect d) {
  std::string s = "CREATE TABLE IF NOT EXISTS " + std::string(t.name) + " (";
  bool first = true;
  for (const FieldDesc& f : t.fields) {
    if (!first) s += ", ";
    first = false;
    s += column_sql(t, f, d);
  }
  // RRU already has its key in the ID column, and a second PRIMARY KEY would be refused. MCH
  // repeats its movement's number, so a key on it would reject the second line.
  if (!growing_key(t) && !keyless(t) && !t.primary_key.empty()) {
    s += ", PRIMARY KEY (";
    for (std::size_t i = 0; i < t.primary_key.size(); ++i) {
      if (i > 0) s += ", ";
      s += t.primary_key[i];
    }
    s += ")";
  }
  s += ")";
  return s;
}

SchemaReport create_schema(Connection& c) {
  SchemaReport report;
  Transaction transaction(c, std::chrono::seconds(30));
  // Stays false for an MCP made just now, which has N_CHEQUE from the start; only an older table
  // that gains the column has movements to fill.
  bool cheque_columns_added = false;
  for (const TableDesc& t : all_tables()) {
    c.exec_script(create_table_sql(t, c.dialect()));
    // Columns added to the description after the table was made.
    const std::set<std::string> have = columns_of(c, t.name);
    for (const FieldDesc& f : t.fields) {
      if (have.count(std::string(f.column)) != 0) continue;
      c.exec_script("ALTER TABLE " + std::string(t.name) + " ADD COLUMN " +
                    column_sql(t, f, c.dialect()));
      if (t.id == TableId::MCP && f.column == "N_CHEQUE") cheque_columns_added = true;
    }
  }
  // Has to come before the unique indexes: the numbers filled in here are among those that
  // repeated() must compare.
  if (cheque_columns_added) fill_cheque_columns(c);
  for (const IndexDesc& ix : kIndexes)
    c.exec_script(std::string("CREATE INDEX IF NOT EXISTS ") + ix.name + " ON " + ix.table + " (" +
                  ix.columns + ")");
  for (const UniqueDesc& u : kUniques) {
    const std::vector<std::string> conflicts = repeated(c, u);
    // Only this index is left out; the next one is still tried, and the rest of the schema is
    // still made and committed. Creating the index over repeated values would fail and end the
    // whole transaction.
    if (!conflicts.empty()) {
      report.conflicts.insert(report.conflicts.end(), conflicts.begin(), conflicts.end());
      continue;
    }
    c.exec_script(std::string("CREATE UNIQUE INDEX IF NOT EXISTS ") + u.name + " ON MCP (" +
                  joined(u.columns, ", ") + ") WHERE " + u.where);
  }
  create_register_schema(c);
  create_approval_schema(c);
  create_notice_schema(c);
  register_books_cheques(c);
  create_clerk_guards(c);
  write_parameter_defaults(c);
  c.exec_script("CREATE TABLE IF NOT EXISTS SCHEMA_VERSION (VERSION INTEGER NOT NULL)");
  auto rows = c.query("SELECT COUNT(*), MAX(VERSION) FROM SCHEMA_VERSION");
  // COUNT and MAX give one row even for an empty table, with a count of 0 and a NULL maximum.
  const bool empty = !rows->next() || rows->integer(0) == 0;
  const std::int64_t version = empty || rows->is_null(1) ? 0 : rows->integer(1);
  // Closes the result before the table it was read from is written.
  rows.reset();
  // Without every unique index the database stays at the version before them.
  const std::int64_t reached = report.conflicts.empty() ? kSchemaVersion : 1;
  // The stored number only rises. With conflicts, a database without a row gets 1, and one already
  // at 1 or higher keeps its number; once the repeated numbers are gone, another call makes the
  // missing indexes and raises it.
  if (empty) {
    const Value v[] = {reached};
    c.execute("INSERT INTO SCHEMA_VERSION (VERSION) VALUES ($1)", v);
  } else if (version < reached) {
    const Value v[] = {reached};
    c.execute("UPDATE SCHEMA_VERSION SET VERSION = $1", v);
  }
  transaction.commit();
  return report;
}

// Gives 0 when the table is missing, unreadable or empty, which check_schema reports as no schema.
int schema_version(Connection& c) {
  try {
    auto rows = c.query("SELECT MAX(VERSION) FROM SCHEMA_VERSION");
    return rows->next() && !rows->is_null(0) ? static_cast<int>(rows->integer(0)) : 0;
  } catch (const DbError&) {
    // In PostgreSQL a failed statement spoils the open transaction, and every later one would fail
    // until it is rolled back. Returning 0 there would hide the real error, so it goes on to the
    // caller.
    if (c.dialect() == Dialect::kPostgres && c.in_transaction()) throw;
    return 0;
  }
}

void check_schema(Connection& c, RunWrites writes) {
  // A table the user may not read is said to be so, not taken for a missing schema.
  check_privileges(c, writes);
  const int v = schema_version(c);
  if (v == 0)
    throw DbError(DbError::Kind::kConnection,
                  _("the database holds no payables schema (create it with kpl52 init)"));
  if (v < kSchemaVersion)
    throw DbError(DbError::Kind::kConnection,
                  say(_("the database schema is version %lld, this program needs %lld (upgrade "
                        "it with kpl52 init)"),
                      static_cast<long long>(v), static_cast<long long>(kSchemaVersion)));
  if (v > kSchemaVersion)
    throw DbError(DbError::Kind::kConnection,
                  say(_("the database schema is version %lld, newer than this program's %lld"),
                      static_cast<long long>(v), static_cast<long long>(kSchemaVersion)));
  // The version alone does not prove the columns are there, so each description is compared with
  // its table. Columns the description does not know are accepted.
  for (const TableDesc& t : all_tables()) {
    std::set<std::string> have;
    try {
      have = columns_of(c, t.name);
    } catch (const DbError& e) {
      throw DbError(DbError::Kind::kConnection,
                    say(_("table %s cannot be read (%s); run kpl52 init"),
                        std::string(t.name).c_str(), e.what()));
    }
    for (const FieldDesc& f : t.fields)
      if (have.count(std::string(f.column)) == 0)
        throw DbError(DbError::Kind::kConnection,
                      say(_("table %s has no column %s (upgrade it with kpl52 init)"),
                          std::string(t.name).c_str(), std::string(f.column).c_str()));
  }
  const std::vector<std::string> missing = missing_register_tables(c);
  if (!missing.empty())
    throw DbError(DbError::Kind::kConnection,
                  say(_("the database has no cheque register (table %s; add it with kpl52 init)"),
                      missing.front().c_str()));
  // Called only for the error it throws when the table cannot be read; the names are not used.
  for (const char* table : {"APR", "APRU"}) {
    try {
      columns_of(c, table);
    } catch (const DbError& e) {
      throw DbError(DbError::Kind::kConnection,
                    say(_("the database has no table of approvals (table %s: %s; add it with "
                          "kpl52 init)"),
                        table, e.what()));
    }
  }
  // Asked after the register's tables were looked for: with CHQ absent, columns_of would throw the
  // database's own error instead of one that points to init.
  if (columns_of(c, "CHQ").count("REEMPLAZA") == 0)
    throw DbError(
        DbError::Kind::kConnection,
        say(_("table %s has no column %s (upgrade it with kpl52 init)"), "CHQ", "REEMPLAZA"));
  if (!has_notice_register(c))
    throw DbError(DbError::Kind::kConnection,
                  _("the database has no record of payment notices (table CHQA; add it with kpl52 "
                    "init)"));
}

void check_writable(Connection& c, RunWrites writes) {
  // Statements that change no row still need the right to write: each table the run adds
  // rows to or changes; those only the posting writes, when the run posts.
  struct Probe {
    const char* table;
    const char* sql;
    bool posting_only;
  };
  // Each UPDATE sets just the column that run_privileges() grants. Naming another one would make
  // PostgreSQL refuse a clerk who has all the rights the posting needs.
  static constexpr Probe kProbes[] = {
      {"RRU", "INSERT INTO RRU (MENSAJE) SELECT MENSAJE FROM RRU WHERE 1 = 0", false},
      {"MCP", "INSERT INTO MCP (MCPCNS) SELECT MCPCNS FROM MCP WHERE 1 = 0", true},
      {"MCH", "INSERT INTO MCH (MCPCNS) SELECT MCPCNS FROM MCH WHERE 1 = 0", true},
      {"CIG", "UPDATE CIG SET N_CBTE = N_CBTE WHERE 1 = 0", true},
      {"CIGT", "UPDATE CIGT SET N_CBTE = N_CBTE WHERE 1 = 0", true},
      {"CIGD", "UPDATE CIGD SET N_CHEQUE = N_CHEQUE WHERE 1 = 0", true},
      {"CBTN", "UPDATE CBTN SET SIGUIENTE = SIGUIENTE WHERE 1 = 0", true},
      {"BCT", "UPDATE BCT SET SIG_CHEQUE = SIG_CHEQUE WHERE 1 = 0", true},
  };
  for (const auto& [table, sql, posting_only] : kProbes) {
    if (posting_only && writes != RunWrites::kPosting) continue;
    try {
      c.execute(sql);
    } catch (const DbError& e) {
      // A busy database keeps its kind, so that a caller can tell a lock held by another session
      // from a write that is refused; other kinds become kFailed. The first failure ends the
      // check.
      throw DbError(
          e.kind() == DbError::Kind::kBusy ? DbError::Kind::kBusy : DbError::Kind::kFailed,
          say(_("the run cannot write table %s: %s"), table, e.what()));
    }
  }
}

}  // namespace kpl52::db
