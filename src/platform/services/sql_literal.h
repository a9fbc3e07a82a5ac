// FNSQLFMT: a value of the run (Windows-1252) written as an SQL literal of the database in use.
//
//   sql_literal(conn, "1' OR '1'='1")  ==  "'1'' OR ''1''=''1'"   (SQLite, PostgreSQL)
//
// The quoting is the connection's own (Connection::literal), so every byte of the value stays
// inside the literal whatever the database: quotes are doubled, and a value that the database
// would read specially (a backslash on PostgreSQL) is written in the form that database reads
// as plain text. The result is Windows-1252 again, ready to be joined into a statement that
// the data library sends; the statement stays text because the run logs it when it fails.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/connection.h"

namespace kpl52::services {

std::string sql_literal(const db::Connection& conn, std::string_view cp1252_value);

}  // namespace kpl52::services
