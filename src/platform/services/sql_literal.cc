#include "platform/services/sql_literal.h"

#include "platform/encoding/cp1252.h"

namespace kpl52::services {

std::string sql_literal(const db::Connection& conn, std::string_view cp1252_value) {
  // A text field of the run ends at its first zero byte; nothing after it is part of the value.
  const std::string_view value = cp1252_value.substr(0, cp1252_value.find('\0'));
  return encoding::cp1252_from_utf8(conn.literal(encoding::utf8_from_cp1252(value)));
}

}  // namespace kpl52::services
