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

#include "host/records.h"
#include "platform/db/connection.h"

namespace kpl52::db {

inline constexpr int kSchemaVersion = 1;

// Creates what is missing: tables, columns added to the descriptions since a table was made,
// indexes, the cheque register (cheque_register.h) and the schema version. Running it again
// changes nothing. One transaction.
void create_schema(Connection& connection);

// The version recorded in the database; 0 when it has no schema.
int schema_version(Connection& connection);

// Throws DbError (Connection) when the database has no schema or an older one than this
// program's, naming what to do ("kpl52 init"); also when a table the run uses, or the cheque
// register, is missing.
// On PostgreSQL, DbError Permission first when the user lacks a privilege a run needs.
void check_schema(Connection& connection);

// CREATE TABLE IF NOT EXISTS for one table.
std::string create_table_sql(const TableDesc& table, Dialect dialect);

}  // namespace kpl52::db
