/*
 * Decides whether the signed-in user may run an administration command, by looking for rights rows
 * in the database. with_right calls open_with_right, which connects, checks the schema, finds the
 * user and tests the rights, and then hands that same connection and user to the command. A
 * refusal or a database error ends as one line through fail and an exit status. give_first_admin
 * stands apart: it writes the first administration row on a connection its caller already holds.
 */
#include "app/admin_access.h"

#include <filesystem>
#include <vector>

#include "app/exit_codes.h"
#include "app/failure.h"
#include "host/messages.h"
#include "platform/db/schema.h"
#include "platform/services/rights.h"

namespace kpl52::app {

namespace {

bool holds(db::Connection& conn, const std::string& user, const std::string& application,
           std::string_view process) {
  return services::has_right(conn, user, user, application, process);
}

}  // namespace

int open_with_right(const Database& d, const Config& config, Needed needed,
                    const std::string& command, Access& out) {
  try {
    // Only a SQLite path is looked for on disk; with a postgres setting the test is skipped and
    // connect finds out. Testing first gives a missing file its own exit status and names the
    // command that creates it.
    if (d.postgres.empty() && !std::filesystem::exists(d.sqlite)) {
      fail(say(_("%s: no such database (create it with kpl52 init --db %s)"), d.sqlite.c_str(),
               d.sqlite.c_str()));
      return kExitNoInput;
    }
    out.conn = connect(d, false);
    // Approving and reading what waits write nothing of a run's.
    db::check_schema(*out.conn, needed == Needed::kApprove || needed == Needed::kAnyRight
                                    ? db::RunWrites::kNothing
                                    : db::RunWrites::kPosting);
    out.user = signed_in_user(d, *out.conn);
    const std::string& app = config.application;
    // Both outcomes return here, so kApprove never reaches the administration test below: an
    // administrator without the approval row is refused.
    if (needed == Needed::kApprove) {
      if (holds(*out.conn, out.user, app, services::kApproveProcess)) return kExitOk;
      fail(say(_("%s may not use kpl52 %s: it needs the right to approve orders in %s (kpl52 "
                 "grant --approver %s)"),
               out.user.c_str(), command.c_str(), app.c_str(), out.user.c_str()));
      return kExitNoPermission;
    }
    // Administration satisfies each of the three needs left, so it is tried before the narrower
    // rights.
    if (holds(*out.conn, out.user, app, services::kAdminProcess)) return kExitOk;
    if ((needed == Needed::kRunOrAdmin || needed == Needed::kAnyRight) &&
        holds(*out.conn, out.user, app, kRunName))
      return kExitOk;
    if (needed == Needed::kAnyRight && holds(*out.conn, out.user, app, services::kApproveProcess))
      return kExitOk;
    if (needed == Needed::kAdmin) {
      fail(say(_("%s may not use kpl52 %s: it needs the right to administer %s (a USP row %s / "
                 "%s / %s; kpl52 init gives it to whoever creates the schema, kpl52 grant "
                 "--admin to others)"),
               out.user.c_str(), command.c_str(), app.c_str(), out.user.c_str(), app.c_str(),
               std::string(services::kAdminProcess).c_str()));
    } else {
      fail(say(_("%s may not use kpl52 %s: it needs the right to run %s in %s or to administer "
                 "it (kpl52 grant %s)"),
               out.user.c_str(), command.c_str(), std::string(kRunName).c_str(), app.c_str(),
               out.user.c_str()));
    }
    return kExitNoPermission;
  } catch (const db::DbError& e) {
    // out.conn may already be set when a later step throws, so callers must go by the status and
    // not by the pointer.
    fail(database_name(d) + ": " + e.what());
    return exit_for(e);
  }
}

int with_right(const Database& d, const Config& config, Needed needed, const std::string& name,
               const std::function<int(db::Connection& conn, const std::string& user)>& command) {
  Access access;
  if (const int status = open_with_right(d, config, needed, name, access); status != kExitOk)
    return status;
  try {
    return command(*access.conn, access.user);
  } catch (const db::DbError& e) {
    // Only errors thrown by the command itself get this busy message; one thrown while opening
    // goes through exit_for. Exceptions of other types pass on to the caller.
    if (e.kind() == db::DbError::Kind::kBusy) {
      fail(say(_("%s: locked by another writer (%s)"), database_name(d).c_str(), e.what()));
      return kExitUnavailable;
    }
    fail(database_name(d) + ": " + e.what());
    return exit_for(e);
  }
}

bool give_first_admin(db::Connection& conn, const std::string& user,
                      const std::string& application) {
  const std::vector<db::Value> holders = {application, std::string(services::kAdminProcess)};
  if (conn.query("SELECT 1 FROM USP WHERE APLICACION = $1 AND PROCESO = $2", holders)->next())
    return false;
  const std::vector<db::Value> row = {user, application, std::string(services::kAdminProcess)};
  // The number of rows inserted is the answer: if the same row appeared after the query above, the
  // conflict clause makes it 0 and the result false, not an error.
  return conn.execute(
             "INSERT INTO USP (USUARIO, APLICACION, PROCESO) VALUES ($1, $2, $3) "
             "ON CONFLICT (USUARIO, APLICACION, PROCESO) DO NOTHING",
             row) == 1;
}

}  // namespace kpl52::app
