// The user's right to run a process: a row in USP for (user, application, process). The user is
// the one signed in (the operating-system login, or the database's session user); a caller that
// names another user is refused.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/connection.h"

namespace kpl52::services {

// The process name of the right to administer an application's runs (give and take rights, set
// run parameters); the run's own right is that of the process kRunName.
inline constexpr std::string_view kAdminProcess = "KPL52:ADMIN";
// The process name of the right to approve orders before they are paid (kpl52 approve).
inline constexpr std::string_view kApproveProcess = "KPL52:APPROVE";

// The operating-system login of this process.
std::string os_login();

bool has_right(db::Connection& db, std::string_view signed_in_user, std::string_view user,
               std::string_view application, std::string_view process);

}  // namespace kpl52::services
