// The order's rows held as the posting holds them, for the commands that change a posted
// order's payment (void, spoil): a payment order's CIG row; a global order's CIGT row and then
// its members' CIG rows in ascending order of their numbers as the run holds them. Whichever of
// a posting and such a command comes second waits, and then sees what the first did.
#pragma once

#include <set>
#include <string>

#include "platform/db/connection.h"

namespace kpl52::services {

// Member payment orders in ascending order of their numbers as the run holds them
// (Windows-1252), the order in which the posting locks them.
struct RunOrder {
  bool operator()(const std::string& a, const std::string& b) const;
};
using Members = std::set<std::string, RunOrder>;

// Locks the order's rows inside the caller's transaction; a global order's members (UTF-8).
// Throws db::DbError (Busy when a lock was not had in time).
Members lock_order_rows(db::Connection& connection, bool global, const std::string& order);

}  // namespace kpl52::services
