/*
 * Prepares a database in a fixed order: the schema, the first administrator, then the roles when
 * asked for. Conflicts reported by the schema step end the command before any right or role is
 * given. A DbError at any step becomes a message and the status that exit_for chooses.
 */
#include "app/init_command.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin_access.h"
#include "app/exit_codes.h"
#include "app/failure.h"
#include "host/messages.h"
#include "platform/db/approval_book.h"
#include "platform/db/connection.h"
#include "platform/db/privileges.h"
#include "platform/db/schema.h"

namespace kpl52::app {

int init_command(const Database& d, const Config& config, bool clerk_role) {
  // Checked before connecting, because connect is told to create a missing SQLite file and a wrong
  // command line must not leave one behind.
  if (clerk_role && d.postgres.empty()) {
    fail(_("--clerk-role: roles are PostgreSQL's; give --pg CONNINFO"));
    return kExitUsage;
  }
  try {
    auto conn = connect(d, true);
    const db::SchemaReport report = db::create_schema(*conn);
    // create_schema reports repeated numbers as data, not as an exception, so they must be looked
    // at before success is announced.
    if (!report.conflicts.empty()) {
      // The books already repeat a number that must stand once: the index that would keep it
      // so is not made, and runs refuse the database until the rows are corrected.
      for (const std::string& c : report.conflicts) fail(database_name(d) + ": " + c);
      fail(say(_("%s: these numbers must stand once in the books; correct the movements and "
                 "run kpl52 init again (runs refuse the database until then)"),
               database_name(d).c_str()));
      return kExitDataError;
    }
    std::printf(_("kpl52: schema ready in %s\n"), database_name(d).c_str());
    const std::string user = signed_in_user(d, *conn);
    // The message depends on the result, so a later run that finds the right already held prints
    // nothing about it.
    if (give_first_admin(*conn, user, config.application))
      std::printf(_("kpl52: %s now holds the right to administer %s\n"), user.c_str(),
                  config.application.c_str());
    if (clerk_role) {
      db::create_clerk_role(*conn);
      // The std::string copies give printf the terminated text that %s needs, and they live until
      // the call returns; the name is passed twice, for the two places in the message.
      std::printf(_("kpl52: role %s holds what a run needs on this database; give it to each clerk "
                    "with GRANT %s TO name\n"),
                  std::string(db::kClerkRole).c_str(), std::string(db::kClerkRole).c_str());
      db::create_approver_role(*conn);
      std::printf(_("kpl52: role %s may approve orders on this database; give it to each approver "
                    "with GRANT %s TO name\n"),
                  std::string(db::kApproverRole).c_str(), std::string(db::kApproverRole).c_str());
    }
    return kExitOk;
  } catch (const db::DbError& e) {
    fail(database_name(d) + ": " + e.what());
    return exit_for(e);
  }
}

void add_init(CLI::App& app, CommandContext& context) {
  auto* init = app.add_subcommand("init", _("create or upgrade the schema; safe to run twice"));
  add_database_options(*init, context);
  // The flag is written during parsing, after add_init has returned, so the bool lives in shared
  // storage that the handler's copy of the pointer keeps alive.
  auto clerk_role = std::make_shared<bool>(false);
  init->add_flag("--clerk-role", *clerk_role,
                 _("PostgreSQL: also make the role kpl52_clerk with what a run needs"));
  run_on_database(*init, context, [clerk_role](const Database& d, const Config& config) {
    // Read when the command runs, not when the handler is made, so it holds the parsed value.
    return init_command(d, config, *clerk_role);
  });
}

}  // namespace kpl52::app
