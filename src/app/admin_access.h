// Who may use the administration commands.
//
// The right to administer an application's runs is the USP row (user, application,
// "KPL52:ADMIN"). It is needed to give and take rights (grant, revoke) and to set run parameters
// (param set). Reading the parameters (param list), the orders waiting to be paid (pending) and
// the error log (log) needs the run's own right (user, application, "KPL52") or the administration
// right. The user is the signed-in one, as for the run. `kpl52 init` gives the administration right
// to whoever creates or upgrades the schema while nobody holds it for the application.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/config.h"
#include "app/database.h"
#include "platform/db/connection.h"

namespace kpl52::app {

// kApprove: the right to approve orders (user, application, "KPL52:APPROVE"), which the right
// to administer does not include; kAnyRight: to run, to administer or to approve (what an
// approver reads before approving: the orders waiting, the approvals).
enum class Needed { kAdmin, kRunOrAdmin, kApprove, kAnyRight };

struct Access {
  std::unique_ptr<db::Connection> conn;
  std::string user;  // signed in
};

// Opens the database, checks its schema and the user's right for `command` ("grant", ...).
// kExitOk and `out` filled, or the exit status after the one line saying what is wrong.
int open_with_right(const Database& d, const Config& config, Needed needed,
                    const std::string& command, Access& out);

// Runs `command` over the database as the signed-in user, who needs the right `needed` for
// `name` ("register", ...): its exit status, or that of the failure after the one line saying
// what is wrong (a database locked by another writer is kExitUnavailable).
int with_right(const Database& d, const Config& config, Needed needed, const std::string& name,
               const std::function<int(db::Connection& conn, const std::string& user)>& command);

// Gives `user` the administration right of `application` when nobody holds it; true if given.
bool give_first_admin(db::Connection& conn, const std::string& user,
                      const std::string& application);

}  // namespace kpl52::app
