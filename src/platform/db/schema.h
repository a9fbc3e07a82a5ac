// The database layout of the host tables, made from the tables' descriptions (host/records.h),
// so that the columns never drift from the record buffers.
//
// Every table has exactly its buffer's fields as columns. Types: text n is VARCHAR(n-1),
// padded text n VARCHAR(n), real DOUBLE PRECISION (REAL in SQLite), long INTEGER, short and
// byte SMALLINT, date DATE, timestamp TIMESTAMP. Primary keys are the tables' keys; the error
// log's ID is a growing key given by the database; accounting lines (MCH) have no key of their
// own and are found by their index on MCPCNS.
#pragma once

#include <string>
#include <vector>

#include "host/records.h"
#include "platform/db/connection.h"
#include "platform/db/privileges.h"

namespace kpl52::db {

// Version 2: the unique indexes that keep every voucher number and every cheque number of a
// bank account once in the books (MCP_COMPROBANTE, MCP_CHEQUE).
inline constexpr int kSchemaVersion = 2;

// What create_schema could not do.
struct SchemaReport {
  // One line per value that existing rows repeat, where a unique index needs it once
  // ("MCP.COMPROBANTE CE500 is carried by the movements 1001, 1002"). While there is any, that
  // index is not made and the schema version is not raised, so runs refuse the database until
  // the rows are corrected and init is run again.
  std::vector<std::string> conflicts;
};

// Creates what is missing: tables, columns added to the descriptions since a table was made
// (MCP's cheque columns are then filled from each movement's bank credit line), indexes,
// the cheque register (cheque_register.h) and the schema version. Running it again changes nothing.
// One transaction.
SchemaReport create_schema(Connection& connection);

// The version recorded in the database; 0 when it has no schema.
int schema_version(Connection& connection);

// Throws DbError (Connection) when the database has no schema or an older one than this
// program's, naming what to do ("kpl52 init"); also when a table the run uses, or the cheque
// register, is missing.
// On PostgreSQL, DbError Permission first when the user lacks a privilege a run making `writes`
// needs.
void check_schema(Connection& connection, RunWrites writes = RunWrites::kPosting);

// Inside an open transaction: throws DbError when the run could not write the tables a run
// making `writes` writes (a file or server that is read-only, a table that is a view, a user
// without the right to write), naming the table. Writes nothing.
void check_writable(Connection& connection, RunWrites writes);

// CREATE TABLE IF NOT EXISTS for one table.
std::string create_table_sql(const TableDesc& table, Dialect dialect);

}  // namespace kpl52::db
