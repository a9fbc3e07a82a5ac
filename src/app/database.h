// The database a command works on: --db FILE or --pg CONNINFO, else the configuration's.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/config.h"
#include "platform/db/connection.h"

namespace kpl52::app {

struct Database {
  std::string sqlite;
  std::string postgres;
};

// The database named on the command line, else in the configuration; nothing when both or
// neither are given.
std::optional<Database> database_of(const Database& given, const Config& config);

// Opens it; `create` makes a missing SQLite file.
std::unique_ptr<db::Connection> connect(const Database& d, bool create);

// The exit status of a database failure.
int exit_for(const db::DbError& e);

// The name a message gives the database: the file, or "PostgreSQL".
std::string database_name(const Database& d);

// The signed-in user: the operating-system login on SQLite, the session user on PostgreSQL.
std::string signed_in_user(const Database& d, db::Connection& conn);

}  // namespace kpl52::app
