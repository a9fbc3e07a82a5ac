/*
 * Finds the process's login and answers whether the signed-in user holds a right, treating a
 * database error as a refusal.
 */
#include "platform/services/rights.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "host/text.h"

namespace kpl52::services {

std::string os_login() {
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return pw->pw_name;
  // A uid without a passwd entry becomes its decimal number, so 1001 gives "1001".
  return std::to_string(geteuid());
}

bool has_right(db::Connection& db, std::string_view signed_in_user, std::string_view user,
               std::string_view application, std::string_view process) {
  // Two blank names compare equal, so blankness is tested separately.
  if (clip(user) != clip(signed_in_user) || is_blank(user)) return false;
  try {
    const std::vector<db::Value> params = {std::string(clip(user)), std::string(clip(application)),
                                           std::string(clip(process))};
    auto rows = db.query(
        "SELECT 1 FROM USP WHERE USUARIO = $1 AND APLICACION = $2 AND PROCESO = $3", params);
    return rows->next();
  } catch (const db::DbError&) {
    return false;
  }
}

}  // namespace kpl52::services
