// How the host's own tables read their text columns: NULL as empty, trailing blanks dropped
// (PostgreSQL's CHAR pads them), timestamps as "YYYY-MM-DD HH:MM:SS" on either database.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/connection.h"

namespace kpl52::db {

inline std::string clipped_text(const Rows& rows, int i) {
  if (rows.is_null(i)) return {};
  std::string s = rows.text(i);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The SQL that reads a timestamp column as "YYYY-MM-DD HH:MM:SS".
inline std::string stamp_text(Dialect d, std::string_view column) {
  return d == Dialect::kSqlite ? "substr(" + std::string(column) + ", 1, 19)"
                               : "TO_CHAR(" + std::string(column) + ", 'YYYY-MM-DD HH24:MI:SS')";
}

}  // namespace kpl52::db
