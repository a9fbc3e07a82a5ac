/*
 * Settles which database a command works on and answers the questions that depend on it; a
 * non-empty postgres means PostgreSQL throughout, otherwise the sqlite path is used.
 */
#include "app/database.h"

#include "app/exit_codes.h"
#include "platform/services/rights.h"

namespace kpl52::app {

std::optional<Database> database_of(const Database& given, const Config& config) {
  if (!given.sqlite.empty() && !given.postgres.empty()) return std::nullopt;
  // A database on the command line sets the configuration's aside entirely, so --db FILE wins over
  // a configured postgres.
  if (!given.sqlite.empty() || !given.postgres.empty()) return given;
  if (!config.postgres.empty() && config.sqlite.empty()) return Database{"", config.postgres};
  if (!config.sqlite.empty()) return Database{config.sqlite, ""};
  return std::nullopt;
}

std::unique_ptr<db::Connection> connect(const Database& d, bool create) {
  if (!d.postgres.empty()) return db::open_postgres(d.postgres);
  return db::open_sqlite(d.sqlite, create);
}

int exit_for(const db::DbError& e) {
  switch (e.kind()) {
    case db::DbError::Kind::kConnection:
      return kExitNoInput;
    case db::DbError::Kind::kPermission:
      return kExitNoPermission;
    // Any other kind, kFailed among them, ends here.
    default:
      return kExitUnavailable;
  }
}

std::string database_name(const Database& d) {
  return d.postgres.empty() ? d.sqlite : "PostgreSQL";
}

std::string signed_in_user(const Database& d, db::Connection& conn) {
  return d.postgres.empty() ? services::os_login() : conn.session_user();
}

}  // namespace kpl52::app
