/*
 * Gives or takes a right by adding or deleting one USP row, keyed by user, application and
 * process. add_grant and add_revoke collect the command line in a RightLine, change_named turns
 * its flags into a RightKind, and change does the work; grant_command and revoke_command reach
 * change directly. There the name is checked first, then the caller's own right. A grant on
 * PostgreSQL also looks up the user's role before writing and its membership afterwards.
 */
#include "app/rights_command.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/admin_access.h"
#include "app/exit_codes.h"
#include "app/failure.h"
#include "app/selection.h"
#include "host/messages.h"
#include "host/records.h"
#include "platform/db/approval_book.h"
#include "platform/db/privileges.h"
#include "platform/services/rights.h"

namespace kpl52::app {

namespace {

// Empty when `user` can be a USP user name, else why not.
std::string user_problem(const std::string& user) {
  if (user.empty()) return _("the user name is empty");
  // The limit comes from the record field itself, so the check follows the field if its size
  // changes.
  if (user.size() > UspRecord{}.USUARIO.capacity)
    return say(_("the user name \"%s\" is longer than %zu characters"), user.c_str(),
               static_cast<std::size_t>(UspRecord{}.USUARIO.capacity));
  // The unsigned type matters: where char is signed, the bytes of an accented letter are negative
  // and would count as below 0x20.
  for (unsigned char c : user)
    if (c < 0x20 || c == 0x7F || c == ' ')
      return _("the user name holds a blank or control character");
  return {};
}

// On PostgreSQL the right is of no use to a role the server does not know or that cannot sign
// in: it is refused, and the administrator told what to do on the server. Empty when the role
// can sign in.
std::string server_role_refusal(db::Connection& conn, const std::string& user, RightKind kind) {
  if (conn.dialect() != db::Dialect::kPostgres) return {};
  // The right to approve goes with the approver role; the rights to run and to administer both go
  // with the clerk role.
  const std::string clerk(kind == RightKind::kApprove ? db::kApproverRole : db::kClerkRole);
  const std::vector<db::Value> p = {user};
  auto role = conn.query("SELECT rolcanlogin FROM pg_roles WHERE rolname = $1", p);
  if (!role->next())
    return say(_("PostgreSQL knows no role %s; create it first with CREATE ROLE %s LOGIN IN ROLE "
                 "%s"),
               user.c_str(), user.c_str(), clerk.c_str());
  // PostgreSQL writes a true boolean as "t".
  if (role->text(0) != "t")
    return say(_("the role %s cannot sign in; first ALTER ROLE %s LOGIN"), user.c_str(),
               user.c_str());
  return {};
}

// A role outside the clerk role (the approver role for the right to approve) lacks the
// privileges the right is for: the administrator is told.
void tell_membership(db::Connection& conn, const std::string& user, RightKind kind) {
  if (conn.dialect() != db::Dialect::kPostgres) return;
  const std::string clerk(kind == RightKind::kApprove ? db::kApproverRole : db::kClerkRole);
  const std::vector<db::Value> q = {user, clerk};
  // The outer query finds the clerk or approver role, the inner one the user. If the former does
  // not exist, no row comes back and nothing is printed.
  auto member = conn.query(
      "SELECT pg_has_role($1, r.oid, 'USAGE'), (SELECT rolsuper FROM pg_roles WHERE rolname = $1) "
      "FROM pg_roles r WHERE r.rolname = $2",
      q);
  // A superuser needs no membership, so the GRANT is suggested only when neither column is true.
  if (member->next() && member->text(0) != "t" && member->text(1) != "t")
    std::printf(_("kpl52: the role %s is not a member of %s; GRANT %s TO %s\n"), user.c_str(),
                clerk.c_str(), clerk.c_str(), user.c_str());
}

// Finding nothing to change is a success: the row count only picks the message, and the status is
// kExitOk either way.
int change(const Database& d, const Config& config, const std::string& user, RightKind kind,
           bool give) {
  const bool admin = kind == RightKind::kAdmin;
  if (const std::string problem = user_problem(user); !problem.empty()) {
    fail((give ? "grant: " : "revoke: ") + problem);
    return kExitUsage;
  }
  // The administration right is needed whichever right is being changed, and it is settled before
  // a row is touched.
  Access access;
  if (const int status =
          open_with_right(d, config, Needed::kAdmin, give ? "grant" : "revoke", access);
      status != kExitOk)
    return status;
  // PROCESO alone tells the three rights apart, so a user can hold them as separate rows and lose
  // one without the others.
  const std::string process(admin                         ? services::kAdminProcess
                            : kind == RightKind::kApprove ? services::kApproveProcess
                                                          : kRunName);
  // The order matches $1, $2 and $3 in both the INSERT and the DELETE.
  const std::vector<db::Value> row = {user, config.application, process};
  const char* u = user.c_str();
  const char* app = config.application.c_str();
  try {
    if (give) {
      // Checked before the INSERT so that a refused role leaves no row behind.
      if (const std::string refusal = server_role_refusal(*access.conn, user, kind);
          !refusal.empty()) {
        fail("grant: " + refusal);
        return kExitDataError;
      }
      // A row already there makes the INSERT do nothing and count 0, which selects the "already
      // holds" message; a new row counts 1.
      const std::int64_t added = access.conn->execute(
          "INSERT INTO USP (USUARIO, APLICACION, PROCESO) VALUES ($1, $2, $3) "
          "ON CONFLICT (USUARIO, APLICACION, PROCESO) DO NOTHING",
          row);
      if (admin) {
        std::printf(added == 0 ? _("kpl52: %s already holds the right to administer %s; nothing "
                                   "changed\n")
                               : _("kpl52: %s now holds the right to administer %s\n"),
                    u, app);
      } else if (kind == RightKind::kApprove) {
        std::printf(added == 0 ? _("kpl52: %s already holds the right to approve orders in %s; "
                                   "nothing changed\n")
                               : _("kpl52: %s now holds the right to approve orders in %s\n"),
                    u, app);
      } else {
        std::printf(added == 0 ? _("kpl52: %s already holds the right to run KPL52 in %s; "
                                   "nothing changed\n")
                               : _("kpl52: %s now holds the right to run KPL52 in %s\n"),
                    u, app);
      }
      // This is advice only: it also runs when the right was held already, and a missing
      // membership does not change the exit status.
      tell_membership(*access.conn, user, kind);
    } else {
      // The server's roles are not looked at here, so a right can still be taken from a user whose
      // role has been dropped.
      const std::int64_t removed = access.conn->execute(
          "DELETE FROM USP WHERE USUARIO = $1 AND APLICACION = $2 AND PROCESO = $3", row);
      if (admin) {
        std::printf(removed == 0 ? _("kpl52: %s holds no right to administer %s; nothing changed\n")
                                 : _("kpl52: %s no longer holds the right to administer %s\n"),
                    u, app);
      } else if (kind == RightKind::kApprove) {
        std::printf(removed == 0
                        ? _("kpl52: %s holds no right to approve orders in %s; nothing changed\n")
                        : _("kpl52: %s no longer holds the right to approve orders in %s\n"),
                    u, app);
      } else {
        std::printf(removed == 0
                        ? _("kpl52: %s holds no right to run KPL52 in %s; nothing changed\n")
                        : _("kpl52: %s no longer holds the right to run KPL52 in %s\n"),
                    u, app);
      }
    }
    return kExitOk;
  } catch (const db::DbError& e) {
    fail(database_name(d) + ": " + e.what());
    return exit_for(e);
  }
}

// The user and the right a grant or a revoke names.
struct RightLine {
  std::string user;
  // With neither flag set, the line means the right to run.
  bool admin = false;
  bool approver = false;
};

// Adds the user and the flags naming the right to `command` (grant or revoke).
std::shared_ptr<RightLine> add_right_options(CLI::App& command, CommandContext& context) {
  // The options write into this object when the command line is parsed, so the caller must keep
  // the pointer until its callback has run.
  auto line = std::make_shared<RightLine>();
  add_database_options(command, context);
  command.add_option(_("USER"), line->user, _("the user (login, or PostgreSQL role)"))->required();
  auto* admin = command.add_flag("--admin", line->admin, _("the right to administer instead"));
  command.add_flag("--approver", line->approver, _("the right to approve orders instead"))
      ->excludes(admin);
  return line;
}

// Gives (`give`) or takes the right the command line names, once its user is a line of text.
int change_named(const Database& d, const Config& config, const RightLine& line, bool give) {
  // This comes before change because a name that is too long is repeated in the message there, and
  // its control characters would be printed with it.
  if (control_character(line.user) >= 0) {
    fail(_("USER: holds a control character"));
    return kExitUsage;
  }
  const RightKind kind = line.admin      ? RightKind::kAdmin
                         : line.approver ? RightKind::kApprove
                                         : RightKind::kRun;
  return change(d, config, line.user, kind, give);
}

}  // namespace

// This path does not pass through change_named, so the name is checked by user_problem alone.
int grant_command(const Database& d, const Config& config, const std::string& user,
                  RightKind kind) {
  return change(d, config, user, kind, true);
}

int revoke_command(const Database& d, const Config& config, const std::string& user,
                   RightKind kind) {
  return change(d, config, user, kind, false);
}

void add_grant(CLI::App& app, CommandContext& context) {
  auto* grant = app.add_subcommand("grant", _("give USER the right to run KPL52 (administrators)"));
  std::shared_ptr<RightLine> line = add_right_options(*grant, context);
  // The lambda's own copy of the pointer keeps the RightLine alive until the command runs.
  run_on_database(*grant, context, [line](const Database& d, const Config& config) {
    return change_named(d, config, *line, true);
  });
}

void add_revoke(CLI::App& app, CommandContext& context) {
  auto* revoke = app.add_subcommand("revoke", _("take the right to run KPL52 from USER"));
  std::shared_ptr<RightLine> line = add_right_options(*revoke, context);
  run_on_database(*revoke, context, [line](const Database& d, const Config& config) {
    return change_named(d, config, *line, false);
  });
}

}  // namespace kpl52::app
